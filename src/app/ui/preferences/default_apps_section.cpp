/*
 * Builds the magnet and torrent rows of the defaults section and keeps them in step with what is
 * known about the system's handlers. Each row has a status line, a "Default" check mark and a
 * make-default button, and a shared error label sits below the rows. The state lives in
 * m_handlers, m_error and m_busy: refresh() redraws every row from it, and the coroutines load()
 * and makeDefault() ask the Source, update that state only if the widget still exists, then call
 * refresh(). The constructor refreshes once before loading, and loads again each time the
 * application becomes active.
 */
#include "app/ui/preferences/default_apps_section.h"

#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"
#include "engine/torrent_engine.h"
#include "state/error_text.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace hl {

namespace {

// Side of the square check mark in pixels; CheckMark fixes its size to this on both axes.
constexpr int kMarkSize = 18;

// The green check mark shown beside "Default".
class CheckMark : public QWidget {
public:
    explicit CheckMark(QWidget* parent) : QWidget(parent) { setFixedSize(kMarkSize, kMarkSize); }

protected:
    // Fills the whole widget rect with the check-circle icon in the upload colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, QRectF(rect()), Icon::checkCircle, HlColors::upload);
    }
};

} // namespace

// The lambdas hold a raw pointer to the engine, so the engine has to outlive the returned Source
// and every task it starts.
DefaultAppsSection::Source DefaultAppsSection::engineSource(TorrentEngine& engine)
{
    TorrentEngine* target = &engine;
    Source source;
    source.defaultHandlers = [target] { return target->defaultHandlers(); };
    source.makeDefaultHandler = [target](bool magnet) { return target->makeDefaultHandler(magnet); };
    return source;
}

QString DefaultAppsSection::titleOf(Kind kind)
{
    return kind == Kind::magnet ? QStringLiteral("Magnet links") : QStringLiteral(".torrent files");
}

// A known default wins over any app name. For example, with no handlers yet it answers "Checking…"
// for both kinds. With torrent false and a torrentApp of only spaces, the trimmed name is empty,
// so it answers "No app opens .torrent files yet."
QString DefaultAppsSection::statusText(Kind kind, const std::optional<DefaultHandlers>& handlers)
{
    const QString title = titleOf(kind);
    if (!handlers)
        return QStringLiteral("Checking…");
    const bool isDefault = kind == Kind::magnet ? handlers->magnet : handlers->torrent;
    const QString app = kind == Kind::magnet ? handlers->magnetApp : handlers->torrentApp;
    if (isDefault)
        return QStringLiteral("%1 open in Harborline.").arg(title);
    if (!app.trimmed().isEmpty())
        return QStringLiteral("%1 open in %2.").arg(title, app);
    return QStringLiteral("No app opens %1 yet.").arg(title);
}

// The rows must be built before refresh(), because refresh() reads the label, mark and button
// pointers that buildRow fills in.
DefaultAppsSection::DefaultAppsSection(Source source, QWidget* parent) : QWidget(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("defaultApps"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildRow(Kind::magnet, m_magnet));
    column->addWidget(buildRow(Kind::torrent, m_torrent));

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("defaultAppsError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(dialog_style::font(12));
    m_errorLabel->setContentsMargins(0, 4, 0, 0);
    QPalette p = m_errorLabel->palette();
    p.setColor(QPalette::WindowText, HlColors::error);
    m_errorLabel->setPalette(p);
    column->addWidget(m_errorLabel);

    // Asks again on each return to the application, so a default changed elsewhere meanwhile shows
    // up.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            reload();
    });
    // The first refresh runs with no handlers known, so both rows read "Checking…" with their
    // buttons disabled until load() answers.
    refresh();
    reload();
}

// Fills the row's status, mark and button pointers that rowOf and refresh() use later. Object
// names are prefixed "magnet" or "torrent" to tell the two rows apart.
QWidget* DefaultAppsSection::buildRow(Kind kind, Row& row)
{
    const QString name = kind == Kind::magnet ? QStringLiteral("magnet") : QStringLiteral("torrent");
    auto* box = new QWidget(this);
    box->setObjectName(name + QStringLiteral("DefaultRow"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(titleOf(kind), box));
    row.status = dialog_style::smallText(QString(), box);
    row.status->setObjectName(name + QStringLiteral("DefaultStatus"));
    row.status->setWordWrap(true);
    texts->addWidget(row.status);
    layout->addLayout(texts, 1);

    row.mark = new QWidget(box);
    row.mark->setObjectName(name + QStringLiteral("DefaultMark"));
    auto* markLayout = new QHBoxLayout(row.mark);
    markLayout->setContentsMargins(0, 0, 0, 0);
    markLayout->setSpacing(6);
    markLayout->addWidget(new CheckMark(row.mark));
    markLayout->addWidget(new QLabel(QStringLiteral("Default"), row.mark));
    layout->addWidget(row.mark);

    row.button = new QPushButton(QStringLiteral("Set Harborline as Default"), box);
    row.button->setObjectName(name + QStringLiteral("DefaultButton"));
    row.button->setAutoDefault(false);
    // A click starts makeDefault without waiting for it; makeDefault itself ignores clicks while a
    // change is running or before the handlers are known.
    connect(row.button, &QPushButton::clicked, this, [this, kind] { detach(makeDefault(kind)); });
    layout->addWidget(row.button);
    return box;
}

QLabel* DefaultAppsSection::statusLabel(Kind kind) const
{
    return rowOf(kind).status;
}

QPushButton* DefaultAppsSection::makeDefaultButton(Kind kind) const
{
    return rowOf(kind).button;
}

QWidget* DefaultAppsSection::defaultMark(Kind kind) const
{
    return rowOf(kind).mark;
}

// In each row exactly one of mark and button is visible. The button is enabled only once handlers
// are known and no change is running, and the error label is hidden while the error is empty.
void DefaultAppsSection::refresh()
{
    for (const Kind kind : {Kind::magnet, Kind::torrent}) {
        const Row& row = rowOf(kind);
        row.status->setText(statusText(kind, m_handlers));
        const bool isDefault = m_handlers && (kind == Kind::magnet ? m_handlers->magnet : m_handlers->torrent);
        row.mark->setVisible(isDefault);
        row.button->setVisible(!isDefault);
        row.button->setEnabled(m_handlers.has_value() && !m_busy);
    }
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}

void DefaultAppsSection::reload()
{
    detach(load());
}

// With no defaultHandlers function it returns at once and changes nothing. A failed load keeps the
// handlers already known and sets only the error text.
QCoro::Task<void> DefaultAppsSection::load()
{
    if (!m_source.defaultHandlers)
        co_return;
    QPointer<DefaultAppsSection> self(this);
    std::optional<DefaultHandlers> answer;
    QString failure;
    try {
        // The call and the await both sit inside the try, so a throw from starting the task or
        // from its result ends up in the same failure text.
        QCoro::Task<DefaultHandlers> asking = m_source.defaultHandlers();
        answer = co_await std::move(asking);
    } catch (...) {
        failure = hl::errorText();
    }
    // The widget may be destroyed while the request is pending; the QPointer is then null and no
    // member is touched.
    if (!self)
        co_return;
    if (answer) {
        m_handlers = std::move(answer);
        // A later answer supersedes an earlier failure to load.
        m_error.clear();
    } else {
        m_error = failure;
    }
    refresh();
}

// Ignored when there is no make-default function, a change is already running, or the handlers are
// not yet known. While busy, both buttons are disabled and the error is cleared. On failure the
// old handlers stay and the message gets a prefix.
QCoro::Task<void> DefaultAppsSection::makeDefault(Kind kind)
{
    if (!m_source.makeDefaultHandler || m_busy || !m_handlers)
        co_return;
    QPointer<DefaultAppsSection> self(this);
    m_busy = true;
    m_error.clear();
    refresh();
    std::optional<DefaultHandlers> answer;
    QString failure;
    try {
        QCoro::Task<DefaultHandlers> making = m_source.makeDefaultHandler(kind == Kind::magnet);
        answer = co_await std::move(making);
    } catch (...) {
        failure = hl::errorText();
    }
    if (!self)
        co_return;
    if (answer)
        m_handlers = std::move(answer);
    else
        m_error = QStringLiteral("Could not change the default app: %1").arg(failure);
    // Busy is cleared only after the self check, since a destroyed section has no state left to
    // reset.
    m_busy = false;
    refresh();
}

} // namespace hl
