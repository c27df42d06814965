#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace hl {

// A set of texts that remembers the order of insertion (selection order,
// the order "goalDone" is written in).
class OrderedSet {
public:
    OrderedSet() = default;
    explicit OrderedSet(const QList<QString>& values)
    {
        for (const QString& v : values)
            insert(v);
    }

    bool contains(const QString& value) const { return m_members.contains(value); }
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    const QList<QString>& values() const { return m_order; }

    bool insert(const QString& value)
    {
        if (m_members.contains(value))
            return false;
        m_members.insert(value);
        m_order.append(value);
        return true;
    }

    bool remove(const QString& value)
    {
        if (!m_members.remove(value))
            return false;
        m_order.removeOne(value);
        return true;
    }

    // Keeps the values for which keep() is true; answers how many went.
    template <typename Keep>
    qsizetype retain(Keep keep)
    {
        const qsizetype before = m_order.size();
        m_order.removeIf([&](const QString& v) { return !keep(v); });
        if (m_order.size() != before)
            m_members = QSet<QString>(m_order.cbegin(), m_order.cend());
        return before - m_order.size();
    }

    void clear()
    {
        m_order.clear();
        m_members.clear();
    }

private:
    QList<QString> m_order;
    QSet<QString> m_members;
};

} // namespace hl
