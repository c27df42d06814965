/*
 * Builds three stacked pages (a progress ring, a failure text and the form) and starts on the ring
 * while inspect() asks the engine to read the file. inspect() ends in showPreview or showFailure,
 * and each of them sets the phase and switches the page. updateOk enables "OK" only in the ready
 * phase while no add runs. "OK" starts add(), which sends request()'s choices to the controller
 * and accepts only when a hash comes back. Both coroutines hold a QPointer to the dialog and stop
 * if it was deleted or closed during their await.
 */
#include "app/ui/dialogs/add_torrent_dialog.h"

#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/flow_layout.h"
#include "app/ui/dialogs/preview_files_model.h"
#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/folder_field.h"
#include "app/ui/widgets/label_field.h"
#include "state/error_text.h"
#include "utils/format.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

namespace {

// Beyond this a file index cannot be real; such entries get no priority slot.
constexpr std::int64_t kMaxFileIndex = std::int64_t{1} << 22;

// The parent takes ownership, so callers only keep the returned pointer; the font and hand cursor
// match the dialog's other options.
QCheckBox* checkOption(const QString& text, const QString& name, bool checked, QWidget* parent)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(name);
    check->setFont(dialog_style::option());
    check->setChecked(checked);
    check->setCursor(Qt::PointingHandCursor);
    return check;
}

// The stretches above and below keep the inner widget at the vertical middle, and the horizontal
// alignment keeps it at its own width rather than the page's.
QWidget* centred(QWidget* inner, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    layout->addWidget(inner, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// A text of any length in the middle of the page: it wraps across the whole
// width and, should it not fit the page, scrolls rather than being cut.
QWidget* centredText(ElidedLabel* label, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("failureScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget follows the viewport's height, so the two stretches can centre a short
    // text; with the horizontal bar off, a long text wraps instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the page paints a background, so the dialog's own background shows
    // behind the text.
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    label->setParent(page);
    layout->addWidget(label);
    layout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

} // namespace

AddTorrentDialog::AddTorrentDialog(UiContext context, QString path, QWidget* parent)
    : FormDialog(QStringLiteral("Add New Torrent"), parent, 2),
      m_context(std::move(context)),
      m_path(std::move(path)),
      m_pages(new QStackedWidget(contentArea()))
{
    setObjectName(QStringLiteral("addTorrentDialog"));
    contentArea()->setMinimumSize(640, 460);
    content()->addWidget(m_pages, 1);

    // Page order matters: 0 is the ring, 1 the failure text and 2 the form; showFailure and
    // showPreview switch by these indices, so any page inserted here must be matched there.
    m_pages->addWidget(centred(new ProgressRing(36, m_pages), m_pages));
    m_failureLabel = new ElidedLabel(ElidedLabel::kAllLines, m_pages);
    m_failureLabel->setObjectName(QStringLiteral("failureText"));
    m_failureLabel->setAlignment(Qt::AlignHCenter);
    // The failure text takes the theme's error colour through the palette's WindowText role.
    QPalette errorPalette = m_failureLabel->palette();
    errorPalette.setColor(QPalette::WindowText, HlColors::error);
    m_failureLabel->setPalette(errorPalette);
    m_pages->addWidget(centredText(m_failureLabel, m_pages));
    m_pages->addWidget(buildContent());
    m_pages->setCurrentIndex(0);

    addCancelButton();
    m_ok = addFilledButton(QStringLiteral("OK"));
    m_ok->setObjectName(QStringLiteral("okButton"));
    // add() returns at once while busy or not ready, so repeated clicks start no second add.
    connect(m_ok, &QPushButton::clicked, this, [this] { detach(add()); });
    // The phase is still loading here, so "OK" starts disabled.
    updateOk();

    // inspect() reaches the engine through m_context.torrents, so without a controller the dialog
    // goes straight to the failure page and inspect() is never started.
    if (!m_context.torrents) {
        showFailure(QStringLiteral("The torrent session is not available"));
        return;
    }
    detach(inspect());
}

QWidget* AddTorrentDialog::buildContent()
{
    const TorrentController* controller = m_context.torrents;
    // buildContent runs before the controller check in the constructor, so it falls back to
    // default settings and an empty label list when there is none.
    const AppSettings prefs = controller ? controller->prefs() : AppSettings();

    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_folder = new FolderField(QStringLiteral("Save in"), page);
    m_folder->setText(prefs.defaultSavePath);
    layout->addWidget(m_folder);
    layout->addSpacing(10);

    auto* options = new QHBoxLayout;
    options->setSpacing(0);
    m_label = new LabelField(controller ? controller->allLabels() : QList<QString>(), page);
    options->addWidget(m_label, 1);
    options->addSpacing(12);
    m_start = checkOption(QStringLiteral("Start torrent"), QStringLiteral("startCheck"), prefs.startOnAdd, page);
    m_sequential = checkOption(QStringLiteral("Sequential download"), QStringLiteral("sequentialCheck"), false, page);
    options->addWidget(m_start, 0, Qt::AlignBottom);
    options->addSpacing(12);
    options->addWidget(m_sequential, 0, Qt::AlignBottom);
    layout->addLayout(options);
    layout->addSpacing(8);

    auto* contentsRow = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Torrent contents"), page);
    heading->setFont(dialog_style::font(13, QFont::DemiBold));
    contentsRow->addWidget(heading);
    contentsRow->addStretch(1);
    QPushButton* all = textButton(QStringLiteral("Select all"), page);
    all->setObjectName(QStringLiteral("selectAllButton"));
    QPushButton* none = textButton(QStringLiteral("Select none"), page);
    none->setObjectName(QStringLiteral("selectNoneButton"));
    contentsRow->addWidget(all);
    contentsRow->addWidget(none);
    layout->addLayout(contentsRow);

    // The model belongs to the dialog rather than the page; the view only displays it.
    m_files = new PreviewFilesModel(this);
    m_fileView = new QTreeView(page);
    m_fileView->setObjectName(QStringLiteral("fileList"));
    m_fileView->setModel(m_files);
    m_fileView->setRootIsDecorated(false);
    m_fileView->setUniformRowHeights(true);
    m_fileView->setHeaderHidden(true);
    m_fileView->setSelectionMode(QAbstractItemView::NoSelection);
    m_fileView->setTextElideMode(Qt::ElideRight);
    m_fileView->setFrameShape(QFrame::StyledPanel);
    m_fileView->header()->setStretchLastSection(false);
    m_fileView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_fileView->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(m_fileView, 1);
    layout->addSpacing(8);

    m_facts = new QWidget(page);
    m_facts->setObjectName(QStringLiteral("torrentFacts"));
    m_factsLayout = new FlowLayout(18, 4, m_facts);
    m_sizeLabel = dialog_style::smallText(QString(), m_facts);
    m_sizeLabel->setObjectName(QStringLiteral("sizeText"));
    m_factsLayout->addWidget(m_sizeLabel);
    layout->addWidget(m_facts);

    // Both buttons and the size line work on the model, so ticking boxes, "Select all" and "Select
    // none" all refresh the size through wantedChanged.
    connect(all, &QPushButton::clicked, m_files, [this] { m_files->setAllWanted(true); });
    connect(none, &QPushButton::clicked, m_files, [this] { m_files->setAllWanted(false); });
    connect(m_files, &PreviewFilesModel::wantedChanged, this, &AddTorrentDialog::updateSize);
    return page;
}

QCoro::Task<void> AddTorrentDialog::inspect()
{
    // After each await this pointer tells whether the dialog still exists; once it is null no
    // member may be touched.
    QPointer<AddTorrentDialog> self(this);
    TorrentEngine& engine = m_context.torrents->engine();
    // The path is copied into the coroutine so the request does not read the member after
    // suspension.
    QString path = m_path;
    std::optional<TorrentPreview> preview;
    QString failure;
    // Any exception from the inspection is turned into the failure text by errorText() and leaves
    // preview empty.
    try {
        preview = co_await engine.inspectTorrentFile(std::move(path));
    } catch (...) {
        failure = errorText();
    }
    // A dialog deleted or closed while the file was read shows nothing.
    if (!self || self->isClosed())
        co_return;
    // With no preview and an empty failure text, "Unknown error" is shown instead of a blank page.
    if (preview)
        showPreview(std::move(*preview));
    else
        showFailure(failure.isEmpty() ? QStringLiteral("Unknown error") : failure);
}

void AddTorrentDialog::showPreview(TorrentPreview preview)
{
    m_preview = std::move(preview);
    m_phase = Phase::ready;
    if (!m_preview->name.isEmpty())
        setTitle(m_preview->name);
    // Files are set before updateSize below, which reads the model's wanted size.
    m_files->setFiles(m_preview->files);

    auto addFact = [this](const QString& text, const QString& name) {
        QLabel* label = dialog_style::smallText(text, m_facts);
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_factsLayout->addWidget(label);
    };
    // Facts are appended after the size label, so size always stays first in the flow.
    addFact(QStringLiteral("Hash: ") + m_preview->hash, QStringLiteral("hashText"));
    if (m_preview->isPrivate)
        addFact(QStringLiteral("Private torrent (DHT/PeX disabled)"), QStringLiteral("privateText"));
    if (!m_preview->comment.isEmpty()) {
        // A comment may be long: it wraps, and is cut after a few lines.
        auto* comment = new ElidedLabel(3, m_facts);
        comment->setObjectName(QStringLiteral("commentText"));
        comment->setFont(dialog_style::smallBody());
        comment->setForegroundRole(QPalette::PlaceholderText);
        comment->setText(QStringLiteral("Comment: ") + m_preview->comment);
        m_factsLayout->addWidget(comment);
    }
    updateSize();
    m_pages->setCurrentIndex(2);
    updateOk();
    // While loading only "Cancel" could take the focus; the form starts at its first field.
    if (!m_pages->isAncestorOf(focusWidget()))
        m_folder->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void AddTorrentDialog::showFailure(const QString& text)
{
    m_failure = text;
    m_phase = Phase::failed;
    m_failureLabel->setText(text);
    m_pages->setCurrentIndex(1);
    updateOk();
}

void AddTorrentDialog::applyPreset(const AddPreset& preset)
{
    // Only what the preset sets is changed; startPaused is inverted because the box means start,
    // so startPaused = true unticks "Start torrent".
    if (preset.savePath)
        m_folder->setText(*preset.savePath);
    if (preset.startPaused)
        m_start->setChecked(!*preset.startPaused);
}

AddRequest AddTorrentDialog::request() const
{
    AddRequest out;
    out.savePath = m_folder->text().trimmed();
    out.startPaused = !m_start->isChecked();
    out.sequential = m_sequential->isChecked();
    out.label = m_label->text().trimmed();
    // One flag per model row; prioritiesFor pairs these flags with files() by position, so the row
    // order must be the files' order.
    QList<bool> wanted;
    for (int row = 0; row < m_files->rowCount(); ++row)
        wanted.append(m_files->isWanted(row));
    out.priorities = prioritiesFor(m_files->files(), wanted);
    return out;
}

std::optional<QList<FilePriority>> AddTorrentDialog::prioritiesFor(const QList<TorrentFileEntry>& files,
                                                                   const QList<bool>& wanted)
{
    // When every file is wanted, and also for an empty list, no priorities are sent at all.
    if (std::all_of(wanted.begin(), wanted.end(), [](bool w) { return w; }))
        return std::nullopt;
    // Starting at -1 makes the list empty when no file has a usable index.
    std::int64_t largest = -1;
    for (const TorrentFileEntry& file : files)
        if (file.index >= 0 && file.index < kMaxFileIndex)
            largest = std::max(largest, file.index);
    // Example: indexes 0, 1 and 5 with the second unwanted give largest 5 and six normal slots,
    // then slot 1 becomes skip; slots 2 to 4 stay normal.
    QList<FilePriority> out(largest + 1, FilePriority::normal);
    // The loop stops at the shorter of the two lists, and indexes that are negative or at least
    // kMaxFileIndex never get a slot, since largest stays below that bound.
    for (qsizetype i = 0; i < files.size() && i < wanted.size(); ++i)
        if (!wanted[i] && files[i].index >= 0 && files[i].index <= largest)
            out[files[i].index] = FilePriority::skip;
    return out;
}

QCoro::Task<void> AddTorrentDialog::add()
{
    // Guards against a second add while one runs and against adding before a preview is ready.
    if (m_busy || m_phase != Phase::ready || !m_context.torrents)
        co_return;
    // Going busy first disables "OK" through updateOk before the await.
    setBusy(true);
    QPointer<AddTorrentDialog> self(this);
    TorrentController* controller = m_context.torrents;
    QString path = m_path;
    // The choices are taken before the await, so edits made meanwhile do not change this add.
    AddRequest choices = request();
    const std::optional<QString> hash = co_await controller->addTorrentFile(std::move(path), std::move(choices));
    if (!self || self->isClosed())
        co_return;
    // A hash means the torrent was added and the dialog closes; otherwise it only leaves busy,
    // keeping every choice for another try.
    if (hash) {
        accept();
        co_return;
    }
    setBusy(false);
}

void AddTorrentDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_ok->setBusy(busy);
    updateOk();
}

void AddTorrentDialog::updateOk()
{
    m_ok->setEnabled(m_phase == Phase::ready && !m_busy);
}

void AddTorrentDialog::updateSize()
{
    // Before a preview exists the total reads as zero.
    const std::int64_t total = m_preview ? m_preview->totalSize : 0;
    m_sizeLabel->setText(QStringLiteral("Size: %1 of %2").arg(formatBytes(m_files->wantedSize()), formatBytes(total)));
}

} // namespace hl
