#pragma once

#include "state/country_traffic.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace hl {

// The countries that gave ("↓", top sources) and took ("↑", top leechers)
// the most data from this torrent this run, as flags with the figures in
// their tooltips. Hidden while both rankings are empty.
class TrafficBoard : public QWidget {
    Q_OBJECT
public:
    explicit TrafficBoard(QWidget* parent = nullptr);

    void setRankings(const QList<CountryTraffic>& sources, const QList<CountryTraffic>& leechers);
    bool hasEntries() const { return m_hasEntries; }

    // The flag labels of a column (0: sources, 1: leechers), top to bottom.
    QList<QLabel*> entries(int column) const;
    QLabel* header(int column) const;

    static QString toolTipFor(const CountryTraffic& country);

private:
    void fillColumn(int column, const QList<CountryTraffic>& countries);

    QGridLayout* m_grid = nullptr;
    QList<QLabel*> m_entries[2];
    QLabel* m_headers[2] = {nullptr, nullptr};
    bool m_hasEntries = false;
};

} // namespace hl
