/*
 * Builds a form with a growing address box, a save folder, a label and a start box, seeded from
 * the controller's settings and, when no initial text is given, from clipboard text that looks
 * like a torrent address. "Add" splits the text with linesOf, normalises each line through
 * add_links and adds them one after another with the same request(), collecting the lines the
 * controller refused. The outcome decides the end: all added accepts, some failed leaves the
 * dialog open and idle, and a dialog closed meanwhile hands the failures to a controller notice.
 */
#include "app/ui/dialogs/add_url_dialog.h"

#include "app/ui/actions/add_links.h"
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/growing_text_edit.h"
#include "app/ui/widgets/folder_field.h"
#include "app/ui/widgets/form_fields.h"
#include "app/ui/widgets/label_field.h"
#include "state/error_text.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace hl {

AddUrlDialog::AddUrlDialog(UiContext context, QString initial, QWidget* parent)
    : FormDialog(QStringLiteral("Add Torrent from URL or Magnet"), parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("addUrlDialog"));
    setContentWidth(560);
    const TorrentController* controller = m_context.torrents;
    // Without a controller the form shows default settings and no known labels.
    const AppSettings prefs = controller ? controller->prefs() : AppSettings();

    m_urls = new GrowingTextEdit(3, 8, contentArea());
    m_urls->setObjectName(QStringLiteral("addressField"));
    m_urls->setPlaceholderText(QStringLiteral("magnet:?xt=urn:btih:…"));
    m_urls->setPlainText(initial);
    content()->addWidget(
        captionedField(QStringLiteral("Magnet links or .torrent URLs (one per line)"), m_urls, contentArea()));
    content()->addSpacing(12);

    m_folder = new FolderField(QStringLiteral("Save in"), contentArea());
    m_folder->setText(prefs.defaultSavePath);
    content()->addWidget(m_folder);
    content()->addSpacing(12);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_label = new LabelField(controller ? controller->allLabels() : QList<QString>(), contentArea());
    row->addWidget(m_label, 1);
    row->addSpacing(12);
    m_start = new QCheckBox(QStringLiteral("Start torrent"), contentArea());
    m_start->setObjectName(QStringLiteral("startCheck"));
    m_start->setFont(dialog_style::option());
    m_start->setChecked(prefs.startOnAdd);
    row->addWidget(m_start, 0, Qt::AlignBottom);
    content()->addLayout(row);

    addCancelButton();
    m_add = addFilledButton(QStringLiteral("Add"));
    m_add->setObjectName(QStringLiteral("addButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { detach(add()); });

    // The clipboard is only consulted when no initial text was given; its text is trimmed before
    // the test and inserted as trimmed.
    if (initial.isEmpty()) {
        const QString clip = QGuiApplication::clipboard()->text().trimmed();
        if (m_urls->toPlainText().isEmpty() && looksLikeTorrentAddress(clip))
            m_urls->setPlainText(clip);
    }
    m_urls->setFocus();
    // The cursor goes to the end so typing continues after any prefilled text.
    m_urls->moveCursor(QTextCursor::End);
}

QList<QString> AddUrlDialog::addresses() const
{
    return linesOf(m_urls->toPlainText());
}

QList<QString> AddUrlDialog::linesOf(const QString& text)
{
    QList<QString> out;
    QString normalised = text;
    // "\r\n" is replaced before a lone "\r" so it becomes one break; Unicode line and paragraph
    // separators count as breaks too. Example: "a\r\n\r\n b " gives ["a", "b"].
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalised.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    for (const QString& line : normalised.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

bool AddUrlDialog::looksLikeTorrentAddress(const QString& text)
{
    return add_links::isMagnet(text)
        || (text.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
            && text.contains(QLatin1String(".torrent"), Qt::CaseInsensitive));
}

void AddUrlDialog::applyPreset(const AddPreset& preset)
{
    if (preset.savePath)
        m_folder->setText(*preset.savePath);
    if (preset.startPaused)
        m_start->setChecked(!*preset.startPaused);
}

AddRequest AddUrlDialog::request() const
{
    AddRequest choices;
    choices.savePath = m_folder->text().trimmed();
    choices.startPaused = !m_start->isChecked();
    choices.label = m_label->text().trimmed();
    return choices;
}

QString AddUrlDialog::notAddedText(const QList<QString>& lines)
{
    // Example: five failed lines name the first three, each longer than 80 characters cut to 79
    // plus an ellipsis, then ", …", with the count 5 filled into %n.
    constexpr qsizetype kNamed = 3;
    constexpr qsizetype kLineChars = 80;
    QStringList shown;
    for (const QString& line : lines.mid(0, kNamed))
        shown.append(line.size() > kLineChars ? line.left(kLineChars - 1) + QStringLiteral("…") : line);
    QString list = shown.join(QStringLiteral(", "));
    if (lines.size() > kNamed)
        list += QStringLiteral(", …");
    return tr("%n address(es) could not be added: %1", nullptr, static_cast<int>(lines.size())).arg(list);
}

QCoro::Task<void> AddUrlDialog::add()
{
    // A press while busy is ignored; an empty text does nothing and never goes busy.
    if (m_busy || !m_context.torrents)
        co_return;
    const QList<QString> lines = addresses();
    if (lines.isEmpty())
        co_return;
    setBusy(true);
    // Everything the loop needs is copied: closing the dialog meanwhile
    // deletes it, and the lines already accepted are still added.
    QPointer<AddUrlDialog> self(this);
    // Checked before each line: if the controller is gone, the loop stops without a notice.
    QPointer<TorrentController> controller(m_context.torrents);
    const AddRequest choices = request();

    QList<QString> failed;
    for (const QString& line : lines) {
        if (!controller)
            co_return;
        QString address = add_links::normalised(line);
        // Each call gets its own copy because the request is moved into it.
        AddRequest each = choices;
        const std::optional<QString> hash =
            co_await controller->addFromUri(std::move(address), std::move(each), UriOrigin::typed);
        // The line as typed is kept, not its normalised form, so the notice shows what the user
        // entered.
        if (!hash)
            failed.append(line);
    }
    if (!self || self->isClosed()) {
        // The dialog no longer shows the lines: say which did not make it.
        if (!failed.isEmpty() && controller)
            controller->notify(notAddedText(failed), true);
        co_return;
    }
    if (failed.isEmpty()) {
        accept();
        co_return;
    }
    // The text was never changed, so the failed lines stay in the box as typed for another try.
    setBusy(false);
}

void AddUrlDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_add->setBusy(busy);
}

} // namespace hl
