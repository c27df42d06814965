#pragma once

#include "app/ui/geo/peer_group.h"

#include <QStringList>
#include <QWidget>

namespace hl {

// The card over the map for the highlighted group: its flag and label, its
// peer count and rates, and its busiest peers (at most eight).
class HoverCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kMaxRows = 8;

    explicit HoverCard(QWidget* parent = nullptr);

    void setGroup(const PeerGroup& group);

    // The lines as shown, top to bottom (tests).
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QString text;
        QString down;
        QString up;
    };
    QString m_title;
    QString m_summary;
    QList<Row> m_rows;
    QString m_more;
};

} // namespace hl
