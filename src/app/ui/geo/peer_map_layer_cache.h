#pragma once

#include <QImage>
#include <QSize>
#include <QTransform>

namespace hl {

// The pictures of the flat map that stay the same while only the flowing
// dots move: below them the sea, the land and the arcs; above them the
// bubbles, their counts, the labels and the "You" marker.
class PeerMapLayerCache {
public:
    // What the pictures were drawn for; any change redraws them.
    struct Key {
        QSize size;
        qreal ratio = 1.0;
        QTransform transform;
        quint64 generation = 0; // bumped by every change of data or colours

        bool operator==(const Key&) const = default;
    };

    bool holds(const Key& key) const { return m_valid && key == m_key; }
    // Fresh, cleared pictures for the key; `opaqueUnder` when the sea hides
    // everything behind it, which makes the lower picture cheaper to copy.
    void reset(const Key& key, bool opaqueUnder);

    QImage& under() { return m_under; }
    QImage& over() { return m_over; }
    const QImage& under() const { return m_under; }
    const QImage& over() const { return m_over; }
    // How often the pictures were drawn afresh (tests).
    quint64 builds() const { return m_builds; }

private:
    Key m_key;
    bool m_valid = false;
    quint64 m_builds = 0;
    QImage m_under;
    QImage m_over;
};

} // namespace hl
