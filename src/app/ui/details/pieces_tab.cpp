/*
 * Builds the pieces page as a two-page stack. One page is a centred waiting message. The other is
 * a scrollable column holding a headline with a colour legend, the piece bar, the piece grid and a
 * wrapped summary. refresh picks the page: without details or pieces it shows the message and
 * leaves the other widgets as they were. Otherwise it fills all four from the same piece map and
 * details text helpers.
 */
#include "app/ui/details/pieces_tab.h"

#include "app/ui/fonts.h"

#include "app/ui/details/details_text.h"
#include "app/ui/graphs/graph_colors.h"
#include "app/ui/graphs/piece_bar.h"
#include "app/ui/graphs/piece_grid.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace hl {

namespace {

// Margin on all four sides of the scrolled content.
constexpr int kPadding = 12;

// A small legend square.
class Swatch : public QWidget {
public:
    enum class Shade { downloaded, partly, missing };

    Swatch(Shade shade, QWidget* parent) : QWidget(parent), m_shade(shade) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Missing is the fallback shade. Partly is the half-way mix of the missing and download
        // colours, so the legend matches the drawn pieces.
        const QColor missing = graph_colors::missing(palette());
        QColor fill = missing;
        if (m_shade == Shade::downloaded)
            fill = HlColors::download;
        else if (m_shade == Shade::partly)
            fill = graph_colors::mix(missing, HlColors::download, 0.5);
        QColor border = graph_colors::outline(palette());
        // The outline is half transparent and drawn at 0.5 px. The rect is inset by 0.25 so the
        // stroke stays inside the 10x10 widget.
        border.setAlphaF(0.5f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 0.5));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 1.5, 1.5);
    }

private:
    Shade m_shade;
};

// A label whose point size goes through fonts::points and whose WindowText uses the palette's
// secondary text colour. The legend, the waiting message and the summary all use it.
QLabel* secondaryLabel(const QString& text, double points, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(fonts::points(points));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, graph_colors::secondaryText(palette));
    label->setPalette(palette);
    return label;
}

QWidget* legendItem(Swatch::Shade shade, const QString& text, QWidget* parent)
{
    auto* item = new QWidget(parent);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new Swatch(shade, item));
    layout->addWidget(secondaryLabel(text, 11, item));
    return item;
}

} // namespace

PiecesTab::PiecesTab(DetailsPageContext context, QWidget* parent) : DetailsPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("piecesTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // The waiting message is added to the stack first, so it is index 0 and the scroll page is
    // index 1; refresh relies on that order.
    m_waiting = secondaryLabel(QString::fromUtf8(details_text::kWaitingForMetadata), 11, m_stack);
    // m_waiting is stored as a plain QWidget, so the cast is needed to set the alignment.
    static_cast<QLabel*>(m_waiting)->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_waiting);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the scroll area's width, so the summary word-wraps instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    m_headline = new QLabel(content);
    m_headline->setObjectName(QStringLiteral("piecesHeadline"));
    QFont headlineFont = m_headline->font();
    headlineFont.setPointSizeF(fonts::points(12));
    headlineFont.setWeight(QFont::DemiBold);
    m_headline->setFont(headlineFont);
    // Stretch 1 takes the spare width and pushes the three legend items to the right.
    top->addWidget(m_headline, 1);
    top->addWidget(legendItem(Swatch::Shade::downloaded, QStringLiteral("Downloaded"), content));
    top->addWidget(legendItem(Swatch::Shade::partly, QStringLiteral("Partly"), content));
    top->addWidget(legendItem(Swatch::Shade::missing, QStringLiteral("Missing"), content));
    column->addLayout(top);

    m_bar = new PieceBar(18, content);
    column->addWidget(m_bar);
    m_grid = new PieceGrid(9, 2, content);
    column->addWidget(m_grid);
    m_summary = secondaryLabel(QString(), 11, content);
    m_summary->setObjectName(QStringLiteral("piecesSummary"));
    m_summary->setWordWrap(true);
    column->addWidget(m_summary);
    // Keeps the rows packed at the top when the area is taller than its content.
    column->addStretch(1);

    scroll->setWidget(content);
    m_stack->addWidget(scroll);
}

bool PiecesTab::isWaitingForMetadata() const
{
    // True while the message page is current. That includes the time before the first refresh,
    // because the first widget added to a stack becomes current.
    return m_stack->currentWidget() == m_waiting;
}

QString PiecesTab::headline() const
{
    return m_headline->text();
}

QString PiecesTab::summary() const
{
    return m_summary->text();
}

void PiecesTab::refresh(const TorrentDetails* details)
{
    // Zero pieces is treated the same as having no details: the waiting message is shown.
    if (details == nullptr || details->numPieces == 0) {
        m_stack->setCurrentWidget(m_waiting);
        return;
    }
    m_stack->setCurrentIndex(1);
    m_headline->setText(details_text::piecesHeadline(*details));
    m_bar->setPieceMap(details->pieceMap);
    m_grid->setPieceMap(details->pieceMap);
    m_summary->setText(details_text::piecesSummary(*details));
}

} // namespace hl
