#pragma once

#include "app/ui/details/details_page.h"

#include <QHash>

class QLabel;
class QGridLayout;
class QVBoxLayout;

namespace hl {

class CellProgress;
class PieceBar;

// General facts of the torrent: the piece bar, availability, transfer
// figures and the torrent file's data, as "{key}:" value rows.
class GeneralTab : public DetailsPage {
    Q_OBJECT
public:
    explicit GeneralTab(DetailsPageContext context, QWidget* parent = nullptr);

    void refresh(const TorrentDetails* details) override;

    // The text a key's value shows ("Seeds", "Down Limit", ...); empty for an
    // unknown key.
    QString valueText(const QString& key) const;
    QString errorText() const;
    const PieceBar* pieceBar() const { return m_pieces; }
    const CellProgress* availabilityBar() const { return m_availability; }

private:
    enum class Kind { plain, selectable };
    QWidget* keyValue(const QString& key, Kind kind = Kind::plain);
    void addSection(QVBoxLayout* column, const QString& title, const QList<QList<std::pair<QString, Kind>>>& rows);
    void setValue(const QString& key, const QString& text);

    int m_keyWidth = 0;
    QHash<QString, QWidget*> m_values;
    PieceBar* m_pieces = nullptr;
    QLabel* m_progress = nullptr;
    CellProgress* m_availability = nullptr;
    QLabel* m_error = nullptr;
    QString m_magnet;
};

} // namespace hl
