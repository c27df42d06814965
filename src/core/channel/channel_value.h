#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace hl {

class ChannelValue;
class ChannelMap;
using ChannelList = std::vector<ChannelValue>;

// A value that may cross a method channel: null, bool, 64-bit integer, real,
// text, bytes, list or string-keyed map. Lists and maps are shared immutable
// storage, so copying a value (or handing it to another thread) is cheap.
class ChannelValue {
public:
    enum class Kind { Null, Bool, Int, Real, Text, Bytes, List, Map };

    ChannelValue() = default;
    ChannelValue(std::nullptr_t) {}
    ChannelValue(bool b) : m_data(b) {}
    ChannelValue(int i) : m_data(std::int64_t{i}) {}
    ChannelValue(long i) : m_data(std::int64_t{i}) {}
    ChannelValue(long long i) : m_data(std::int64_t{i}) {}
    ChannelValue(double d) : m_data(d) {}
    ChannelValue(const char* text) : m_data(QString::fromUtf8(text)) {}
    ChannelValue(QString text) : m_data(std::move(text)) {}
    ChannelValue(QByteArray bytes) : m_data(std::move(bytes)) {}
    ChannelValue(ChannelList list);
    ChannelValue(ChannelMap map);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInt() || isReal(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }

    // Accessors answer an empty value of the asked kind when the kind differs.
    bool toBool() const;
    std::int64_t toInt() const;
    double toReal() const;
    const QString& toText() const;
    const QByteArray& toBytes() const;
    const ChannelList& toList() const;
    const ChannelMap& toMap() const;

    bool operator==(const ChannelValue& other) const;

    // The address of a list's or map's shared storage (null for other kinds).
    // Storage is immutable, so a value arriving again with the same identity
    // is unchanged; a holder of the value keeps the address from being reused.
    const void* identity() const;

    // Debug form, JSON-like; used in test failure messages.
    QString debugText() const;

private:
    using ListPtr = std::shared_ptr<const ChannelList>;
    using MapPtr = std::shared_ptr<const ChannelMap>;
    std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, ListPtr, MapPtr> m_data;
};

// A string-keyed map that keeps insertion order (the wire order of keys is
// part of the engine protocol). Setting an existing key replaces its value in
// place. Lookups start after the previous hit, so reading keys in the order
// they were written costs one comparison each.
class ChannelMap {
public:
    using Entry = std::pair<QString, ChannelValue>;

    ChannelMap() = default;
    // Keys of the list must be distinct (they are written as given, in order).
    ChannelMap(std::initializer_list<Entry> entries) : m_entries(entries) {}
    ChannelMap(const ChannelMap& other) : m_entries(other.m_entries) {}
    ChannelMap(ChannelMap&& other) noexcept : m_entries(std::move(other.m_entries)) {}
    ChannelMap& operator=(const ChannelMap& other) { m_entries = other.m_entries; m_hint = 0; return *this; }
    ChannelMap& operator=(ChannelMap&& other) noexcept { m_entries = std::move(other.m_entries); m_hint = 0; return *this; }

    void set(const QString& key, ChannelValue value);
    // Appends without looking for the key: for builders that know it is new.
    void append(QString key, ChannelValue value) { m_entries.emplace_back(std::move(key), std::move(value)); }
    const ChannelValue* find(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }
    // The value under the key, or null when absent.
    const ChannelValue& value(QStringView key) const;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void reserve(std::size_t n) { m_entries.reserve(n); }
    const std::vector<Entry>& entries() const { return m_entries; }
    std::vector<QString> keys() const;
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    bool operator==(const ChannelMap& other) const { return m_entries == other.m_entries; }

private:
    std::vector<Entry> m_entries;
    // Only a search hint: relaxed atomics keep shared maps race-free.
    mutable std::atomic<std::size_t> m_hint = 0;
};

} // namespace hl
