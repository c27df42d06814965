/*
 * Builds the two site dialogs and the coroutines that run them. OpenUrlDialog and SiteDialog lay
 * out their fields in the FormDialog content area and close through accept or reject.
 * showOpenUrlDialog and showSiteDialog each create a dialog and await runDialog. They read the
 * fields only when the result is Accepted and the dialog still exists. An opened URL becomes an
 * unsaved site through temporarySite, while an added or edited site goes to the controller's
 * upsert, and its answer is returned.
 */
#include "app/ui/sites/site_dialogs.h"

#include "app/ui/dialogs/dialog_runner.h"
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/sites/site_card.h"
#include "app/ui/widgets/form_fields.h"
#include "state/sites_controller.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace hl {

namespace {

// Shared by both dialogs, so the Open URL and site forms have the same width.
constexpr int kContentWidth = 460;

QString exampleAddress()
{
    return QStringLiteral("https://example.org/torrents");
}

// Both dialogs get their address field from here, so both share the object name "urlField", the
// example placeholder and the URL input hints.
QLineEdit* urlLine(const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(QStringLiteral("urlField"));
    field->setPlaceholderText(exampleAddress());
    field->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    return field;
}

} // namespace

OpenUrlDialog::OpenUrlDialog(QWidget* parent) : FormDialog(tr("Open URL"), parent)
{
    setObjectName(QStringLiteral("openUrlDialog"));
    setContentWidth(kContentWidth);
    m_url = urlLine(QString(), contentArea());
    content()->addWidget(captionedField(tr("Web page URL"), m_url, contentArea()));

    addCancelButton()->setText(tr("Cancel"));
    m_open = addFilledButton(tr("Open"));
    m_open->setObjectName(QStringLiteral("openButton"));
    // "Open" accepts without any check; a blank text is turned away later, by temporarySite.
    connect(m_open, &QPushButton::clicked, this, &QDialog::accept);
    m_url->setFocus();
}

QString OpenUrlDialog::text() const
{
    return m_url->text();
}

SiteDialog::SiteDialog(std::optional<TorrentSite> existing, QWidget* parent)
    : FormDialog(existing ? tr("Edit site") : tr("Add torrent site"), parent), m_existing(std::move(existing))
{
    setObjectName(QStringLiteral("siteDialog"));
    setContentWidth(kContentWidth);

    // When editing, the fields start from the existing site; when adding, they start empty.
    m_url = urlLine(m_existing ? m_existing->url : QString(), contentArea());
    content()->addWidget(captionedField(tr("URL"), m_url, contentArea()));
    content()->addSpacing(12);

    m_name = new QLineEdit(m_existing ? m_existing->name : QString(), contentArea());
    m_name->setObjectName(QStringLiteral("nameField"));
    content()->addWidget(captionedField(tr("Name (optional)"), m_name, contentArea()));
    content()->addSpacing(12);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* caption = new QLabel(tr("Category: "), contentArea());
    caption->setFont(dialog_style::body());
    row->addWidget(caption);
    m_category = new QComboBox(contentArea());
    m_category->setObjectName(QStringLiteral("categoryBox"));
    // A new site defaults to the custom category. The loop adds the categories in
    // site_category::all order, stores each enum value as item data, and selects the row that
    // matches `chosen` as soon as that row is added.
    const SiteCategory chosen = m_existing ? m_existing->category : SiteCategory::custom;
    for (const SiteCategory category : site_category::all()) {
        m_category->addItem(makeIcon(siteCategoryIcon(category)), site_category::label(category),
                            static_cast<int>(category));
        if (category == chosen)
            m_category->setCurrentIndex(m_category->count() - 1);
    }
    caption->setBuddy(m_category);
    row->addWidget(m_category);
    row->addStretch(1);
    content()->addLayout(row);

    addCancelButton()->setText(tr("Cancel"));
    m_save = addFilledButton(tr("Save"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &SiteDialog::save);
    m_url->setFocus();
}

SiteCategory SiteDialog::category() const
{
    // Reads back the enum stored as item data, so the result follows the combo's current row
    // rather than its label text.
    return static_cast<SiteCategory>(m_category->currentData().toInt());
}

void SiteDialog::save()
{
    // An address of only whitespace counts as none, so the dialog is rejected and showSiteDialog
    // stores nothing.
    if (m_url->text().trimmed().isEmpty())
        reject();
    else
        accept();
}

std::optional<TorrentSite> temporarySite(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    TorrentSite site;
    // The id comes from the normalised address, so two spellings that normalise alike get the same
    // id. The SHA-1 of its UTF-8 bytes is cut to the first 8 bytes and written in hex, giving
    // "tmp_" followed by 16 hex digits.
    site.url = site_url::normalise(text);
    const QByteArray digest = QCryptographicHash::hash(site.url.toUtf8(), QCryptographicHash::Sha1);
    site.id = QStringLiteral("tmp_") + QString::fromLatin1(digest.left(8).toHex());
    site.name = site.host();
    site.category = SiteCategory::custom;
    site.builtIn = false;
    return site;
}

QCoro::Task<std::optional<TorrentSite>> showOpenUrlDialog(UiContext context)
{
    auto* dialog = new OpenUrlDialog(context.dialogParent());
    // The dialog can be destroyed while the coroutine is suspended. The QPointer then turns null,
    // and the text is not read.
    QPointer<OpenUrlDialog> guard(dialog);
    const int code = co_await runDialog(dialog);
    if (code != QDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return temporarySite(guard->text());
}

QCoro::Task<std::optional<TorrentSite>> showSiteDialog(UiContext context, SitesController* sites,
                                                       std::optional<TorrentSite> existing)
{
    // Both the controller and the dialog are guarded, since either may be gone when runDialog
    // resumes.
    QPointer<SitesController> controller(sites);
    // `existing` is copied into the dialog, so this frame's own copy still supplies the id after
    // the wait.
    auto* dialog = new SiteDialog(existing, context.dialogParent());
    QPointer<SiteDialog> guard(dialog);
    const int code = co_await runDialog(dialog);
    if (code != QDialog::Accepted || !guard || !controller)
        co_return std::nullopt;
    const SiteCategory category = guard->category();
    // A null id asks upsert for a new site; the existing site's id makes it an edit.
    std::optional<QString> id = existing ? std::optional<QString>(existing->id) : std::nullopt;
    QString name = guard->nameField()->text();
    QString url = guard->urlField()->text();
    co_return co_await controller->upsert(category, std::move(id), std::move(name), std::move(url));
}

} // namespace hl
