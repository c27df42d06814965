#include "app/ui/home/sidebar.h"

#include "app/ui/fonts.h"

#include "app/ui/home/sidebar_item.h"
#include "app/ui/theme.h"
#include "state/torrent_controller.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace hl {

namespace {

Icon categoryIcon(TorrentCategory category)
{
    switch (category) {
    case TorrentCategory::all: return Icon::inbox;
    case TorrentCategory::downloading: return Icon::arrowDown;
    case TorrentCategory::seeding: return Icon::arrowUp;
    case TorrentCategory::completed: return Icon::checkCircle;
    case TorrentCategory::active: return Icon::upDown;
    case TorrentCategory::inactive: return Icon::pauseCircle;
    case TorrentCategory::stopped: return Icon::stopCircle;
    case TorrentCategory::error: return Icon::error;
    }
    return Icon::inbox;
}

} // namespace

QString categoryTitle(TorrentCategory category)
{
    switch (category) {
    case TorrentCategory::all: return QStringLiteral("All");
    case TorrentCategory::downloading: return QStringLiteral("Downloading");
    case TorrentCategory::seeding: return QStringLiteral("Seeding");
    case TorrentCategory::completed: return QStringLiteral("Completed");
    case TorrentCategory::active: return QStringLiteral("Active");
    case TorrentCategory::inactive: return QStringLiteral("Inactive");
    case TorrentCategory::stopped: return QStringLiteral("Stopped");
    case TorrentCategory::error: return QStringLiteral("Error");
    }
    return {};
}

Sidebar::Sidebar(UiContext context, QWidget* parent)
    : QScrollArea(parent), m_context(std::move(context)), m_column(new QWidget), m_layout(new QVBoxLayout(m_column))
{
    setObjectName(QStringLiteral("sidebar"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_layout->setContentsMargins(0, 6, 0, 6);
    m_layout->setSpacing(0);

    addHeader(QStringLiteral("Torrents"), m_layout->count());
    for (TorrentCategory category : torrent_category::values()) {
        auto* item = new SidebarItem(categoryIcon(category), categoryTitle(category),
                                     category == TorrentCategory::all ? 0 : 1, m_column);
        item->setObjectName(QStringLiteral("category-") + categoryTitle(category));
        item->setOnClick([this, category] {
            m_context.torrents->setCategory(category);
            emit viewRequested(MainView{ViewKind::torrents, std::nullopt});
        });
        m_categories.insert(category, item);
        m_layout->addWidget(item);
    }
    m_labelHeader = addHeader(QStringLiteral("Labels"), m_layout->count());
    m_layout->addStretch(1);
    setWidget(m_column);

    connect(m_context.torrents, &TorrentController::changed, this, &Sidebar::refresh);
    refresh();
}

QLabel* Sidebar::addHeader(const QString& title, int index)
{
    auto* header = new QLabel(title.toUpper(), m_column);
    QFont f = header->font();
    f.setPointSizeF(fonts::points(10.5));
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    header->setFont(f);
    header->setForegroundRole(QPalette::PlaceholderText);
    header->setContentsMargins(14, 12, 8, 4);
    m_layout->insertWidget(index, header);
    return header;
}

void Sidebar::setMainView(const MainView& view)
{
    m_view = view;
    refresh();
}

bool Sidebar::isLabelSectionShown() const
{
    return !m_labelHeader->isHidden();
}

void Sidebar::refresh()
{
    const TorrentController& controller = *m_context.torrents;
    QMap<TorrentCategory, int> counts;
    for (TorrentCategory category : torrent_category::values())
        counts.insert(category, controller.countForCategory(category));
    const bool torrentsView = m_view.kind == ViewKind::torrents;
    const bool labelFiltered = controller.labelFilter().has_value();
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
        SidebarItem* item = it.value();
        item->setCount(counts.value(it.key()));
        item->setSelected(torrentsView && !labelFiltered && controller.category() == it.key());
        if (it.key() == TorrentCategory::error)
            item->setVisible(counts.value(TorrentCategory::error) > 0);
    }

    rebuildLabels(controller.allLabels());
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it) {
        it.value()->setCount(controller.countForLabel(it.key()));
        it.value()->setSelected(torrentsView && controller.labelFilter() == it.key());
    }
}

void Sidebar::rebuildLabels(const QList<QString>& labels)
{
    m_labelHeader->setVisible(!labels.isEmpty());
    if (labels == m_labelOrder)
        return;
    qDeleteAll(m_labels);
    m_labels.clear();
    m_labelOrder = labels;
    int index = m_layout->indexOf(m_labelHeader) + 1;
    for (const QString& label : labels) {
        auto* item = new SidebarItem(Icon::label, label, 1, m_column);
        item->setObjectName(QStringLiteral("label-") + label);
        item->setOnClick([this, label] {
            m_context.torrents->setLabelFilter(label);
            emit viewRequested(MainView{ViewKind::torrents, std::nullopt});
        });
        m_labels.insert(label, item);
        m_layout->insertWidget(index++, item);
    }
}

void Sidebar::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), surfaceContainerLow(palette()));
    QScrollArea::paintEvent(event);
}

} // namespace hl
