/*
 * Implements ChannelValue's accessors, equality and debug text, and ChannelMap's ordered storage
 * and lookup. Accessors fall back to file-level empty constants, which lets them return references
 * even when the kind differs. ChannelMap searches linearly from the slot after its last hit, so
 * reading keys in the order they were written costs one comparison per key.
 */
#include "channel/channel_value.h"

#include <QStringList>

namespace hl {

namespace {
// Static empties that the accessors and ChannelMap::value return by reference on a mismatch or
// missing key.
const QString kEmptyText;
const QByteArray kEmptyBytes;
const ChannelList kEmptyList;
const ChannelMap kEmptyMap;
const ChannelValue kNull;
}

// The list or map is moved once into const shared storage; copies of the value then share that
// storage.
ChannelValue::ChannelValue(ChannelList list) : m_data(std::make_shared<const ChannelList>(std::move(list))) {}
ChannelValue::ChannelValue(ChannelMap map) : m_data(std::make_shared<const ChannelMap>(std::move(map))) {}

bool ChannelValue::toBool() const
{
    const bool* b = std::get_if<bool>(&m_data);
    // Any kind other than Bool reads as false.
    return b && *b;
}

std::int64_t ChannelValue::toInt() const
{
    const std::int64_t* i = std::get_if<std::int64_t>(&m_data);
    return i ? *i : 0;
}

double ChannelValue::toReal() const
{
    // Reals accept integers too (Int 3 gives 3.0), while toInt does not accept reals; every other
    // kind gives 0.0.
    if (const double* d = std::get_if<double>(&m_data))
        return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&m_data))
        return static_cast<double>(*i);
    return 0.0;
}

const QString& ChannelValue::toText() const
{
    const QString* t = std::get_if<QString>(&m_data);
    return t ? *t : kEmptyText;
}

const QByteArray& ChannelValue::toBytes() const
{
    const QByteArray* b = std::get_if<QByteArray>(&m_data);
    return b ? *b : kEmptyBytes;
}

const ChannelList& ChannelValue::toList() const
{
    const ListPtr* l = std::get_if<ListPtr>(&m_data);
    // Guards a null storage pointer as well as a kind mismatch.
    return l && *l ? **l : kEmptyList;
}

const ChannelMap& ChannelValue::toMap() const
{
    const MapPtr* m = std::get_if<MapPtr>(&m_data);
    return m && *m ? **m : kEmptyMap;
}

const void* ChannelValue::identity() const
{
    if (const ListPtr* l = std::get_if<ListPtr>(&m_data))
        return l->get();
    if (const MapPtr* m = std::get_if<MapPtr>(&m_data))
        return m->get();
    return nullptr;
}

bool ChannelValue::operator==(const ChannelValue& other) const
{
    // Kinds must match first, so Int 1 and Real 1.0 are unequal.
    if (kind() != other.kind())
        return false;
    // Shared storage is immutable, so the same identity means equal without a deep comparison.
    if (identity() && identity() == other.identity())
        return true;
    switch (kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return toBool() == other.toBool();
    case Kind::Int: return toInt() == other.toInt();
    case Kind::Real: return toReal() == other.toReal();
    case Kind::Text: return toText() == other.toText();
    case Kind::Bytes: return toBytes() == other.toBytes();
    // Lists compare element by element, recursing through this operator; maps compare entries in
    // order, so the same pairs in another order are unequal.
    case Kind::List: return toList() == other.toList();
    case Kind::Map: return toMap() == other.toMap();
    }
    return false;
}

QString ChannelValue::debugText() const
{
    switch (kind()) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::Bool: return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int: return QString::number(toInt());
    // Seventeen significant digits keep a double's exact value; a whole-valued real gets ".0" so
    // 2.0 reads "2.0" and not like the integer 2.
    case Kind::Real: return QString::number(toReal(), 'g', 17) + (isReal() && toReal() == qint64(toReal()) ? QStringLiteral(".0") : QString());
    case Kind::Text: return QLatin1Char('"') + toText() + QLatin1Char('"');
    // Bytes show only their count, e.g. "bytes(3)".
    case Kind::Bytes: return QStringLiteral("bytes(%1)").arg(toBytes().size());
    case Kind::List: {
        QStringList parts;
        for (const ChannelValue& v : toList())
            parts << v.debugText();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Map: {
        QStringList parts;
        for (const auto& [k, v] : toMap())
            parts << QLatin1Char('"') + k + QStringLiteral("\": ") + v.debugText();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

void ChannelMap::set(const QString& key, ChannelValue value)
{
    // Linear search keeps an existing key at its position and replaces only its value.
    for (Entry& e : m_entries) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(key, std::move(value));
}

const ChannelValue* ChannelMap::find(QStringView key) const
{
    const std::size_t n = m_entries.size();
    if (n == 0)
        return nullptr;
    // The hint is the index after the last hit. Example: keys a, b, c; finding a hits index 0 and
    // stores 1, so finding b starts at 1 and matches at once.
    std::size_t start = m_hint.load(std::memory_order_relaxed);
    if (start >= n)
        start = 0;
    for (std::size_t step = 0; step < n; ++step) {
        std::size_t i = start + step;
        // Wraps past the end so every entry is still checked exactly once per call.
        if (i >= n)
            i -= n;
        if (m_entries[i].first == key) {
            // Relaxed ordering is enough: a stale hint only changes where the full scan starts,
            // never its result.
            m_hint.store(i + 1, std::memory_order_relaxed);
            return &m_entries[i].second;
        }
    }
    return nullptr;
}

const ChannelValue& ChannelMap::value(QStringView key) const
{
    const ChannelValue* v = find(key);
    return v ? *v : kNull;
}

std::vector<QString> ChannelMap::keys() const
{
    std::vector<QString> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        out.push_back(e.first);
    return out;
}

} // namespace hl
