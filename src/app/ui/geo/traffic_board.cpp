/*
 * Shows two ranked columns of country flags: sources under a download-coloured ↓ header and
 * leechers under an orange ↑ header, in a grid whose row 0 holds the headers. Each setRankings
 * call rebuilds both columns from scratch, deleting the old labels, and records whether either
 * list had entries. The widget starts hidden and never shows or hides itself, leaving that to its
 * owner. Countries with no current peers are faded, and each flag's tooltip carries that country's
 * totals from toolTipFor.
 */
#include "app/ui/geo/traffic_board.h"

#include "app/ui/fonts.h"
#include "app/ui/geo/flags.h"
#include "app/ui/theme.h"
#include "utils/format.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>

namespace hl {

namespace {

const QColor kUploadOrange(0xF2, 0x8C, 0x28);

QString peakRate(std::int64_t peak)
{
    // A peak of 0 or below reads as a fixed "0 B/s"; any positive peak is formatted and gets "/s"
    // appended.
    return peak > 0 ? formatBytes(peak) + QStringLiteral("/s") : QStringLiteral("0 B/s");
}

} // namespace

TrafficBoard::TrafficBoard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trafficBoard"));
    setAutoFillBackground(true);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(8, 6, 8, 6);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(2);
    // The three arrays are indexed by column, 0 for sources and 1 for leechers, matching m_headers
    // and m_entries.
    const QColor colors[2] = {HlColors::download, kUploadOrange};
    const QString tips[2] = {tr("Top sources"), tr("Top leechers")};
    const QString arrows[2] = {tr("↓"), tr("↑")};
    for (int column = 0; column < 2; ++column) {
        auto* header = new QLabel(arrows[column], this);
        header->setObjectName(column == 0 ? QStringLiteral("topSourcesHeader") : QStringLiteral("topLeechersHeader"));
        header->setToolTip(tips[column]);
        header->setFont(fonts::sized(13, QFont::Bold));
        header->setAlignment(Qt::AlignCenter);
        QPalette pal = header->palette();
        pal.setColor(QPalette::WindowText, colors[column]);
        header->setPalette(pal);
        m_headers[column] = header;
        m_grid->addWidget(header, 0, column);
    }
    hide();
}

QString TrafficBoard::toolTipFor(const CountryTraffic& c)
{
    // The size of c.ips chooses the singular or plural wording and fills %7, while peersNow fills
    // %6; the multi-argument arg fills all placeholders in one pass, so a country name containing
    // "%2" is not substituted again.
    const int seen = int(c.ips.size());
    const QString text = seen == 1
        ? tr("%1\nDownloaded: %2\nUploaded: %3\nMax speed: ↓ %4 · ↑ %5\nConnections: %6 now · %7 peer seen")
        : tr("%1\nDownloaded: %2\nUploaded: %3\nMax speed: ↓ %4 · ↑ %5\nConnections: %6 now · %7 peers seen");
    return text.arg(c.name, formatBytes(c.downloaded), formatBytes(c.uploaded), peakRate(c.peakDown),
                    peakRate(c.peakUp), QString::number(c.peersNow), QString::number(seen));
}

void TrafficBoard::setRankings(const QList<CountryTraffic>& sources, const QList<CountryTraffic>& leechers)
{
    // Computed from the inputs, so a column showing only the "–" placeholder does not count.
    m_hasEntries = !sources.isEmpty() || !leechers.isEmpty();
    fillColumn(0, sources);
    fillColumn(1, leechers);
    adjustSize();
}

void TrafficBoard::fillColumn(int column, const QList<CountryTraffic>& countries)
{
    // Deleting a label also takes it out of the grid, so the rows below are free for the new
    // labels.
    for (QLabel* label : std::as_const(m_entries[column]))
        delete label;
    m_entries[column].clear();
    const QFont flagFont = fonts::sized(18);
    auto add = [&](const QString& text, const QString& tip, bool present) {
        auto* label = new QLabel(text, this);
        label->setFont(flagFont);
        label->setAlignment(Qt::AlignCenter);
        label->setToolTip(tip);
        // Countries with no connection right now stay listed at 0.45 opacity instead of being
        // dropped.
        if (!present) {
            auto* faded = new QGraphicsOpacityEffect(label);
            faded->setOpacity(0.45);
            label->setGraphicsEffect(faded);
        }
        // Row is the count already added plus one, since row 0 holds the header: the third flag
        // goes to row 3.
        m_grid->addWidget(label, int(m_entries[column].size()) + 1, column);
        // A label added to a shown board would only appear after a queued show,
        // too late for the size the board takes below; it would be squeezed.
        label->show();
        m_entries[column].append(label);
    };
    // An empty ranking still gets one unfaded "–" with no tooltip, so the column keeps a row and
    // entries() returns that single label.
    if (countries.isEmpty())
        add(QStringLiteral("–"), QString(), true);
    for (const CountryTraffic& country : countries)
        add(flagEmoji(country.code), toolTipFor(country), country.peersNow > 0);
}

QList<QLabel*> TrafficBoard::entries(int column) const
{
    // column must be 0 or 1; there is no bounds check.
    return m_entries[column];
}

QLabel* TrafficBoard::header(int column) const
{
    return m_headers[column];
}

} // namespace hl
