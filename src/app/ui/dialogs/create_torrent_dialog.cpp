/*
 * Builds the create-torrent form inside a scroll area, with a progress panel under it and a Create
 * button that can show a hashing face. create() asks for a save path, calls setBusy(true), and
 * awaits the controller's createTorrent. While busy, a timer starts pollProgress every kPollMs,
 * and m_polling stops polls from overlapping. Each reading goes through showProgress into the bar,
 * the text and HashSpeed. After every await, a QPointer to the dialog is checked, because the
 * dialog may be destroyed meanwhile. fitFormLater merges layout changes into one zero-delay resize
 * that only ever grows the dialog.
 */
#include "app/ui/dialogs/create_torrent_dialog.h"

#include "app/ui/dialogs/dialog_runner.h"
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/growing_text_edit.h"
#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/pickers.h"
#include "app/ui/theme.h"
#include "app/ui/trackers/tracker_picker.h"
#include "app/ui/widgets/form_fields.h"
#include "services/tracker_health.h"
#include "state/error_text.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "utils/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

namespace {

constexpr int kGap = 12;
// Pixel widths of the ring and of the gap after it; placeRing and textRect centre ring, gap and
// text as one group.
constexpr int kRing = 14;
constexpr int kRingGap = 6;
const QString kHashingText = QStringLiteral("Hashing…");
const QString kCreateText = QStringLiteral("Create and save as…");
const QString kTorrentSuffix = QStringLiteral(".torrent");
// Fractions of a determinate bar, fine enough for any size.
constexpr int kBarSteps = 1000;

// The filled button that, while the engine hashes, stays coloured but
// disabled and shows a small ring followed by "Hashing…".
class CreateButton final : public FilledButton {
public:
    // The ring is a child of the button and stays hidden until setHashing(true).
    explicit CreateButton(QWidget* parent) : FilledButton(kCreateText, parent), m_ring(new ProgressRing(kRing, this))
    {
        m_ring->setObjectName(QStringLiteral("hashingRing"));
        m_ring->setColor(Qt::white);
        m_ring->hide();
    }

    void setHashing(bool hashing)
    {
        m_hashing = hashing;
        setText(hashing ? kHashingText : kCreateText);
        // Disabling the button while hashing stops a second click from starting another create().
        setEnabled(!hashing);
        m_ring->setVisible(hashing);
        // The ring's place depends on the button size and the hashing text width, so it is
        // recomputed on each switch.
        placeRing();
        update();
    }

    QSize sizeHint() const override
    {
        // Wide enough for both faces, so the button keeps its size.
        const int busyWidth = kRing + kRingGap + fontMetrics().horizontalAdvance(kHashingText) + 40;
        const QSize base = FilledButton::sizeHint();
        const int idleWidth = fontMetrics().horizontalAdvance(kCreateText) + 40;
        // The hint takes the widest of the base hint and both faces (text plus 40 px), so
        // switching text never resizes the button.
        return {std::max({base.width(), busyWidth, idleWidth}), base.height()};
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!m_hashing) {
            FilledButton::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset keeps the antialiased outline inside the widget rect; the corner
        // radius is 6.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // The active colour, faded: the button reads as working, not as unavailable.
        QColor fill = isDanger() ? HlColors::error : palette().color(QPalette::Active, QPalette::Highlight);
        fill.setAlphaF(0.65);
        painter.fillPath(shape, fill);
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, kHashingText);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        FilledButton::resizeEvent(event);
        placeRing();
    }

private:
    QRect textRect() const
    {
        const int textWidth = fontMetrics().horizontalAdvance(kHashingText);
        // Example: width 200 and text width 60 give a group of 80 starting at 60, so the ring sits
        // at 60 and the text starts at 80.
        const int left = (width() - (kRing + kRingGap + textWidth)) / 2 + kRing + kRingGap;
        // Two extra pixels of width keep the last glyph from being clipped by the rect.
        return {left, 0, textWidth + 2, height()};
    }

    void placeRing()
    {
        const int textWidth = fontMetrics().horizontalAdvance(kHashingText);
        // Same group start as textRect; vertically the ring is centred: (height − 14) / 2.
        m_ring->move((width() - (kRing + kRingGap + textWidth)) / 2, (height() - kRing) / 2);
    }

    ProgressRing* m_ring;
    bool m_hashing = false;
};

// Scrolls the form only when the screen is too small for it: its size hint
// is the whole form's.
class FormScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        const int frame = 2 * frameWidth();
        int height = inner.height() + frame;
        if (const QScreen* screen = this->screen())
            height = std::min(height, std::max(240, screen->availableGeometry().height() - 200));
        // The scroll bar's width is always reserved, so the form does not reflow when the bar
        // appears.
        return {inner.width() + frame + verticalScrollBar()->sizeHint().width(), height};
    }
};

QPushButton* outlinedButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Without auto-default, Enter in a field does not press these buttons.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

TrackerProbeFn settingsProbe(SettingsController* settings)
{
    // The QPointer makes each probe run without a proxy once the controller is gone. Settings are
    // read on every call, so a changed proxy applies to the next probe.
    QPointer<SettingsController> current(settings);
    return [current](QString url) {
        const std::optional<QNetworkProxy> proxy = current ? probeProxyFor(current->settings()) : std::nullopt;
        return TrackerProbe::check(std::move(url), proxy);
    };
}

} // namespace

QCoro::Task<void> openCreateTorrent(UiContext context)
{
    auto* dialog = new CreateTorrentDialog(context, context.dialogParent());
    // The dialog is handed to runDialog, and this task completes when runDialog does.
    co_await runDialog(dialog);
}

// ---------------------------------------------------------------- HashSpeed

void HashSpeed::add(std::int64_t atMs, std::int64_t bytesHashed)
{
    if (!m_samples.empty() && (atMs < m_samples.back().first || bytesHashed < m_samples.back().second))
        m_samples.clear(); // another run, or a clock that went back
    m_samples.emplace_back(atMs, bytesHashed);
    // At least two samples stay. The front is dropped while the second sample is already kWindowMs
    // old. Samples at 0, 1000, 2000 and 3000 plus a new one at 4000 leave 1000 as the front, so
    // the span is 3000 ms.
    while (m_samples.size() > 2 && atMs - m_samples[1].first >= kWindowMs)
        m_samples.pop_front();
}

std::int64_t HashSpeed::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    const std::int64_t ms = m_samples.back().first - m_samples.front().first;
    const std::int64_t bytes = m_samples.back().second - m_samples.front().second;
    // Equal timestamps would divide by zero, and no progress gives no rate.
    if (ms <= 0 || bytes <= 0)
        return 0;
    // Example: 300,000,000 bytes over 3000 ms give 100,000,000 B/s.
    return static_cast<std::int64_t>(static_cast<double>(bytes) * 1000.0 / static_cast<double>(ms));
}

// ---------------------------------------------------------------- the dialog

CreateTorrentDialog::CreateTorrentDialog(UiContext context, QWidget* parent, TrackerProbeFn probe)
    : FormDialog(QStringLiteral("Create New Torrent"), parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("createTorrentDialog"));

    auto* scroll = new FormScrollArea(contentArea());
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("createTorrentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Widget-resizable plus the form's fixed width means the area only ever stretches the form
    // vertically.
    scroll->setWidgetResizable(true);
    m_form = buildForm(scroll, std::move(probe));
    scroll->setWidget(m_form);
    // The filter catches the form's LayoutRequest events, which happen when the tracker picker
    // fills in, and refits the dialog.
    m_form->installEventFilter(this);
    // The form keeps its width; the scroll bar, when needed, goes beside it.
    const int gutter = scroll->verticalScrollBar()->sizeHint().width();
    // The dialog is widened by the scroll bar's width, so the fixed-width form never has to
    // narrow.
    setContentWidth(kContentWidth + gutter);
    content()->addWidget(scroll, 1);
    content()->addWidget(buildProgress(contentArea(), gutter));

    m_close = addCancelButton();
    m_close->setText(QStringLiteral("Close"));
    m_close->setObjectName(QStringLiteral("closeButton"));

    // The frame's filled button, swapped for one that can show the hashing face.
    FilledButton* placeholder = addFilledButton(kCreateText);
    auto* button = new CreateButton(this);
    button->setAutoDefault(false);
    button->setObjectName(QStringLiteral("createButton"));
    // replaceWidget returns the old layout item, which the caller must delete; the placeholder
    // widget is deleted separately.
    delete layout()->replaceWidget(placeholder, button);
    delete placeholder;
    m_create = button;
    setPrimaryButton(button);
    // create() is a coroutine; the click hands it to detach instead of awaiting it.
    connect(m_create, &QPushButton::clicked, this, [this] { detach(create()); });

    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollMs);
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        // A tick is skipped while the previous createProgress call has not returned.
        if (!m_polling)
            detach(pollProgress());
    });

    // The source field gets focus first, since nothing can be created without it.
    m_source->setFocus();
}

QWidget* CreateTorrentDialog::buildForm(QWidget* parent, TrackerProbeFn probe)
{
    auto* form = new QWidget(parent);
    form->setObjectName(QStringLiteral("createTorrentForm"));
    form->setFixedWidth(kContentWidth);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);

    // 1. The source and its two pickers.
    auto* sourceRow = new QHBoxLayout;
    sourceRow->setSpacing(0);
    m_source = new QLineEdit(form);
    m_source->setObjectName(QStringLiteral("sourceField"));
    sourceRow->addWidget(captionedField(QStringLiteral("Source file or folder"), m_source, form), 1);
    sourceRow->addSpacing(8);
    m_addFile = outlinedButton(QStringLiteral("Add file"), QStringLiteral("addFileButton"), form);
    sourceRow->addWidget(m_addFile, 0, Qt::AlignBottom);
    sourceRow->addSpacing(6);
    m_addDirectory = outlinedButton(QStringLiteral("Add directory"), QStringLiteral("addDirectoryButton"), form);
    sourceRow->addWidget(m_addDirectory, 0, Qt::AlignBottom);
    layout->addLayout(sourceRow);
    connect(m_addFile, &QPushButton::clicked, this, &CreateTorrentDialog::pickFile);
    connect(m_addDirectory, &QPushButton::clicked, this, &CreateTorrentDialog::pickDirectory);

    // 2. The tracker picker, which keeps its lists in the settings store.
    if (m_context.settings) {
        const bool ownProbe = static_cast<bool>(probe);
        m_picker = new TrackerPicker(m_context.settings->store(),
                                     ownProbe ? std::move(probe) : settingsProbe(m_context.settings), systemClock(), form);
        // The initial ticked URLs are copied now; later changes arrive through tickedChanged.
        m_trackers = m_picker->tickedUrls();
        connect(m_picker, &TrackerPicker::tickedChanged, this,
                [this](const QList<QString>& urls) { m_trackers = urls; });
        layout->addWidget(m_picker);
    }

    // 3. Web seeds, one per line.
    m_webSeeds = new GrowingTextEdit(1, 3, form);
    m_webSeeds->setObjectName(QStringLiteral("webSeedsField"));
    layout->addWidget(captionedField(QStringLiteral("Web seeds (optional)"), m_webSeeds, form));

    // 4. Comment.
    m_comment = new QLineEdit(form);
    m_comment->setObjectName(QStringLiteral("commentField"));
    layout->addWidget(captionedField(QStringLiteral("Comment"), m_comment, form));

    // 5. Piece size, privacy and seeding.
    auto* optionsRow = new QHBoxLayout;
    optionsRow->setSpacing(0);
    auto* pieceLabel = new QLabel(QStringLiteral("Piece size: "), form);
    optionsRow->addWidget(pieceLabel);
    m_pieceSize = new QComboBox(form);
    m_pieceSize->setObjectName(QStringLiteral("pieceSizeBox"));
    // Each item stores its size in bytes as data, which pieceSize() reads back; 0 means auto
    // detect.
    for (const auto& [bytes, text] : pieceSizes())
        m_pieceSize->addItem(text, QVariant::fromValue<qint64>(bytes));
    m_pieceSize->setCurrentIndex(0);
    pieceLabel->setBuddy(m_pieceSize);
    optionsRow->addWidget(m_pieceSize);
    optionsRow->addStretch(1);
    m_private = new QCheckBox(QStringLiteral("Private torrent"), form);
    m_private->setObjectName(QStringLiteral("privateCheck"));
    optionsRow->addWidget(m_private);
    optionsRow->addSpacing(kGap);
    m_startSeeding = new QCheckBox(QStringLiteral("Start seeding"), form);
    m_startSeeding->setObjectName(QStringLiteral("startSeedingCheck"));
    m_startSeeding->setChecked(true);
    optionsRow->addWidget(m_startSeeding);
    layout->addLayout(optionsRow);
    layout->addStretch(1);
    return form;
}

QWidget* CreateTorrentDialog::buildProgress(QWidget* parent, int rightMargin)
{
    m_progressPanel = new QWidget(parent);
    m_progressPanel->setObjectName(QStringLiteral("hashProgress"));
    auto* layout = new QVBoxLayout(m_progressPanel);
    // The right margin equals the scroll bar's width, so the bar lines up with the form rather
    // than the gutter.
    layout->setContentsMargins(0, kGap, rightMargin, 0);
    layout->setSpacing(6);
    m_progressBar = new QProgressBar(m_progressPanel);
    m_progressBar->setObjectName(QStringLiteral("hashProgressBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    // A range of 0 to 0 makes an indeterminate busy bar until showProgress knows the total.
    m_progressBar->setRange(0, 0);
    layout->addWidget(m_progressBar);
    m_progressText = dialog_style::smallText(kHashingText, m_progressPanel);
    m_progressText->setObjectName(QStringLiteral("hashProgressText"));
    layout->addWidget(m_progressText);
    m_progressPanel->hide();
    return m_progressPanel;
}

void CreateTorrentDialog::showEvent(QShowEvent* event)
{
    FormDialog::showEvent(event);
    fitFormLater();
}

void CreateTorrentDialog::fitFormLater()
{
    // Only one fit is queued at a time, however many layout requests arrive before it runs.
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_fitQueued = false;
        if (!isVisible())
            return;
        // A scroll area does not pass its widget's new size hint on by itself.
        m_scroll->updateGeometry();
        // The layout is activated first, so sizeHint reflects the new form height before it is
        // compared.
        layout()->activate();
        const int wanted = sizeHint().height();
        if (wanted > height())
            resize(width(), wanted);
    });
}

bool CreateTorrentDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form && event->type() == QEvent::LayoutRequest)
        fitFormLater();
    // The event still goes on to the base filter; nothing is swallowed here.
    return FormDialog::eventFilter(watched, event);
}

const QList<QPair<std::int64_t, QString>>& CreateTorrentDialog::pieceSizes()
{
    // Powers of two from 16 KiB to 16 MiB, after 0 for auto detect.
    static const QList<QPair<std::int64_t, QString>> sizes{
        {0, QStringLiteral("(auto detect)")},
        {16384, QStringLiteral("16 kB")},
        {32768, QStringLiteral("32 kB")},
        {65536, QStringLiteral("64 kB")},
        {131072, QStringLiteral("128 kB")},
        {262144, QStringLiteral("256 kB")},
        {524288, QStringLiteral("512 kB")},
        {1048576, QStringLiteral("1 MB")},
        {2097152, QStringLiteral("2 MB")},
        {4194304, QStringLiteral("4 MB")},
        {8388608, QStringLiteral("8 MB")},
        {16777216, QStringLiteral("16 MB")},
    };
    return sizes;
}

QString CreateTorrentDialog::suggestedFileName(const QString& source)
{
    // cleanPath strips a trailing slash, so "/data/show/" gives "show.torrent". A root like "/"
    // has no file name and falls back to "torrent.torrent".
    QString name = QFileInfo(QDir::cleanPath(source.trimmed())).fileName();
    if (name.isEmpty())
        name = QStringLiteral("torrent");
    return name + kTorrentSuffix;
}

QString CreateTorrentDialog::outputPathFor(const QString& chosen)
{
    // "a.TORRENT" is kept as is, and "a" becomes "a.torrent".
    return chosen.endsWith(kTorrentSuffix, Qt::CaseInsensitive) ? chosen : chosen + kTorrentSuffix;
}

QList<QString> CreateTorrentDialog::trackerTiers(const QList<QString>& trackers)
{
    QList<QString> out;
    for (const QString& url : trackers) {
        // An empty string goes before each tracker but the first, so one URL stays [A] and no URLs
        // give an empty list.
        if (!out.isEmpty())
            out.append(QString());
        out.append(url);
    }
    return out;
}

QList<QString> CreateTorrentDialog::webSeedsOf(const QString& text)
{
    QString normalised = text;
    // CRLF is replaced first, so it becomes one newline and not two. Example: "a\r\n\r\nb " gives
    // ["a", "b"].
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalised.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QList<QString> out;
    for (const QString& line : normalised.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

QString CreateTorrentDialog::progressLine(std::int64_t bytesHashed, std::int64_t totalBytes, std::int64_t bytesPerSecond)
{
    QString line = QStringLiteral("Hashing %1 of %2").arg(formatBytes(bytesHashed), formatBytes(totalBytes));
    const QString speed = formatSpeed(bytesPerSecond);
    // The rate part is left off whenever formatSpeed returns an empty string.
    if (!speed.isEmpty())
        line += QStringLiteral(" · ") + speed;
    return line;
}

std::int64_t CreateTorrentDialog::pieceSize() const
{
    return m_pieceSize->currentData().toLongLong();
}

CreateTorrentOptions CreateTorrentDialog::options(const QString& outputPath) const
{
    CreateTorrentOptions o;
    o.sourcePath = m_source->text().trimmed();
    o.outputPath = outputPath;
    o.trackers = trackerTiers(m_trackers);
    o.webSeeds = webSeedsOf(m_webSeeds->toPlainText());
    o.comment = m_comment->text().trimmed();
    o.isPrivate = m_private->isChecked();
    o.pieceSize = pieceSize();
    return o;
}

void CreateTorrentDialog::pickFile()
{
    QPointer<CreateTorrentDialog> self(this);
    const std::optional<QString> file = pickers::pickFile(this, tr("Add file"));
    // The dialog may have been destroyed while the picker was open, so it is checked before the
    // field is touched.
    if (!self || !file)
        return;
    m_source->setText(*file);
}

void CreateTorrentDialog::pickDirectory()
{
    QPointer<CreateTorrentDialog> self(this);
    const std::optional<QString> folder = pickers::pickFolder(this, QString());
    if (!self || !folder)
        return;
    m_source->setText(*folder);
}

QCoro::Task<void> CreateTorrentDialog::create()
{
    // A second create while one runs, or a dialog without a torrent controller, does nothing.
    if (m_busy || !m_context.torrents)
        co_return;
    const QString source = m_source->text().trimmed();
    if (source.isEmpty())
        co_return;
    // Offered next to the source, where the user most likely wants it.
    const QString suggested = QDir(QFileInfo(QDir::cleanPath(source)).path()).filePath(suggestedFileName(source));
    QPointer<CreateTorrentDialog> self(this);
    const std::optional<QString> chosen =
        pickers::pickSavePath(this, suggested, QStringLiteral("Torrent files (*.torrent)"));
    // The create is dropped if the dialog is gone or closed, the picker was cancelled, or the path
    // is blank.
    if (!self || self->isClosed() || !chosen || chosen->trimmed().isEmpty())
        co_return;

    // The path is stored so that pollProgress can ask the controller about this output.
    m_outputPath = outputPathFor(*chosen);
    CreateTorrentOptions request = options(m_outputPath);
    // The inputs are read before setBusy and the await, while the form still shows them.
    const bool seed = m_startSeeding->isChecked();
    TorrentController* controller = m_context.torrents;
    // Busy starts before the await, so polling and the hashing face run during createTorrent.
    setBusy(true);
    const std::optional<QString> written = co_await controller->createTorrent(std::move(request), seed);
    if (!self || self->isClosed())
        co_return;
    if (written) {
        accept();
        co_return;
    }
    // On failure, the inputs stay as they were and the form becomes usable again.
    setBusy(false);
}

QCoro::Task<void> CreateTorrentDialog::pollProgress()
{
    if (!m_busy || !m_context.torrents)
        co_return;
    m_polling = true;
    QPointer<CreateTorrentDialog> self(this);
    // The path is copied, so a later create cannot change what this poll asks about.
    QString path = m_outputPath;
    const CreateProgress progress = co_await m_context.torrents->createProgress(std::move(path));
    if (!self)
        co_return;
    m_polling = false;
    // Busy is checked again because create() may have finished during the await; a late reading
    // then changes nothing.
    if (m_busy && !isClosed())
        showProgress(progress);
}

void CreateTorrentDialog::showProgress(const CreateProgress& progress)
{
    // Before the engine knows the size, and after it is done, the last view stays.
    if (!progress.active || progress.totalBytes <= 0)
        return;
    // The reading is clamped to the total, so the bar and the text never go past 100 %.
    const std::int64_t done = std::clamp<std::int64_t>(progress.bytesHashed, 0, progress.totalBytes);
    m_speed.add(m_pollClock.elapsed(), done);
    m_progressBar->setRange(0, kBarSteps);
    // Example: 1.5 GB of 4 GB sets the bar to 375 of 1000.
    m_progressBar->setValue(static_cast<int>(static_cast<double>(done) / static_cast<double>(progress.totalBytes) * kBarSteps));
    m_progressText->setText(progressLine(done, progress.totalBytes, m_speed.bytesPerSecond()));
}

void CreateTorrentDialog::setBusy(bool busy)
{
    m_busy = busy;
    // m_create is always the CreateButton built in the constructor, so the cast holds.
    static_cast<CreateButton*>(m_create)->setHashing(busy);
    // Samples are cleared both on start and on stop, so no rate carries over into the next run.
    m_speed.clear();
    if (busy) {
        m_progressBar->setRange(0, 0);
        m_progressText->setText(kHashingText);
        m_progressPanel->show();
        fitFormLater();
        // The clock restarts so the HashSpeed samples count from this run; the first poll runs now
        // rather than one interval later.
        m_pollClock.start();
        m_pollTimer->start();
        detach(pollProgress());
    } else {
        m_pollTimer->stop();
        m_progressPanel->hide();
    }
}

} // namespace hl
