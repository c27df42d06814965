/*
 * Totals a group's peer rates and picks its bubble colour from them.
 */
#include "app/ui/geo/peer_group.h"

namespace hl {

std::int64_t PeerGroup::down() const
{
    std::int64_t sum = 0;
    for (const PeerEntry& peer : peers)
        sum += peer.downSpeed;
    return sum;
}

std::int64_t PeerGroup::up() const
{
    std::int64_t sum = 0;
    for (const PeerEntry& peer : peers)
        sum += peer.upSpeed;
    return sum;
}

QColor peerGroupColor(const PeerGroup& group)
{
    const std::int64_t down = group.down();
    const std::int64_t up = group.up();
    if (down == 0 && up == 0)
        return QColor(0x9A, 0xA3, 0xAD);
    // Equal non-zero rates fall through to the last colour, since only a strictly larger upload
    // picks the second.
    if (down < up)
        return QColor(0xF2, 0x8C, 0x28);
    return QColor(0x2E, 0x7D, 0xD7);
}

} // namespace hl
