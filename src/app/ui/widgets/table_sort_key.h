#pragma once

#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace hl {

// The value a table column sorts by. Numbers compare by value (integers and
// reals with each other), texts by their characters; numbers come before
// texts and a NaN after every other number.
using SortKey = std::variant<std::int64_t, double, QString>;

// Negative, zero or positive as a is before, equal to or after b.
int compareSortKeys(const SortKey& a, const SortKey& b);

// The row indices 0..keys.size()-1 ordered by their keys. Rows with equal
// keys keep their given order, so rows do not trade places between rebuilds.
std::vector<int> sortedOrder(const std::vector<SortKey>& keys, bool ascending);

// Whether `order` is exactly what sortedOrder would give for these keys: a
// linear check that lets a rebuild with unchanged order skip the sort.
bool isSortedOrder(const std::vector<SortKey>& keys, const std::vector<int>& order, bool ascending);

} // namespace hl
