/*
 * Prepares both cached layer images for a new key: each is cleared to transparent, keeping its
 * buffer when pixel size and format already match, then the key is stored, marked valid and
 * counted as a build.
 */
#include "app/ui/geo/peer_map_layer_cache.h"

#include <cmath>

namespace hl {

namespace {

// Clears the picture, reusing its memory when it already has the size.
void makeBlank(QImage& image, const QSize& size, qreal ratio, QImage::Format format)
{
    // A 301×200 widget at ratio 1.5 needs 452×300 pixels; ceil rounds the 451.5 up so no edge
    // column is lost.
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    if (image.size() != pixels || image.format() != format)
        image = QImage(pixels, format);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
}

} // namespace

void PeerMapLayerCache::reset(const Key& key, bool opaqueUnder)
{
    const QImage::Format underFormat = opaqueUnder ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    makeBlank(m_under, key.size, key.ratio, underFormat);
    makeBlank(m_over, key.size, key.ratio, QImage::Format_ARGB32_Premultiplied);
    m_key = key;
    m_valid = true;
    ++m_builds;
}

} // namespace hl
