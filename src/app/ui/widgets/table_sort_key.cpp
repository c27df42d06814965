/*
 * Orders table rows by SortKey values. compareSortKeys is the three-way rule; sortedOrder
 * stable-sorts row indices by it, with a fast path when every key is an integer; isSortedOrder
 * checks an existing order pair by pair against the same rule, including the tie order.
 */
#include "app/ui/widgets/table_sort_key.h"

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

// A NaN against a number gives 1 and two NaNs give 0, keeping a strict weak ordering that plain <
// cannot give since every comparison with NaN is false.
int compareReals(double a, double b)
{
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan)
        return int(aNan) - int(bNan);
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int compareSortKeys(const SortKey& a, const SortKey& b)
{
    // Two integers compare as integers, not doubles, so 2^53 and 2^53+1, which round to the same
    // double, still order correctly.
    if (const auto* x = std::get_if<std::int64_t>(&a)) {
        if (const auto* y = std::get_if<std::int64_t>(&b))
            return *x < *y ? -1 : (*y < *x ? 1 : 0);
    }
    if (const auto* x = std::get_if<QString>(&a)) {
        // QString::compare with its default case sensitivity.
        if (const auto* y = std::get_if<QString>(&b))
            return x->compare(*y);
        // A text a sorts after any numeric b.
        return 1;
    }
    if (std::holds_alternative<QString>(b))
        return -1;
    // Mixed integer and real compare as doubles: 3 against 2.5 is 3.0 > 2.5, so 1.
    const auto real = [](const SortKey& k) {
        if (const auto* i = std::get_if<std::int64_t>(&k))
            return double(*i);
        return std::get<double>(k);
    };
    return compareReals(real(a), real(b));
}

std::vector<int> sortedOrder(const std::vector<SortKey>& keys, bool ascending)
{
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);

    // Most columns sort by integers: compare them without the variant.
    const bool allIntegers = std::all_of(keys.begin(), keys.end(), [](const SortKey& k) {
        return std::holds_alternative<std::int64_t>(k);
    });
    if (allIntegers) {
        std::vector<std::int64_t> values(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            values[i] = std::get<std::int64_t>(keys[i]);
        // Descending reverses the comparison instead of reversing the result, so equal keys keep
        // ascending index order in both directions.
        if (ascending)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
        else
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values[b] < values[a]; });
        return order;
    }
    // Same tie rule as the fast path: only a strict difference moves a row.
    if (ascending)
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return compareSortKeys(keys[a], keys[b]) < 0; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return compareSortKeys(keys[a], keys[b]) > 0; });
    return order;
}

bool isSortedOrder(const std::vector<SortKey>& keys, const std::vector<int>& order, bool ascending)
{
    if (order.size() != keys.size())
        return false;
    for (size_t i = 1; i < order.size(); ++i) {
        const int a = order[i - 1];
        const int b = order[i];
        // An index outside the key range means the order cannot belong to these keys.
        if (a < 0 || b < 0 || size_t(a) >= keys.size() || size_t(b) >= keys.size())
            return false;
        int c = compareSortKeys(keys[size_t(a)], keys[size_t(b)]);
        // Negating flips the direction while the tie rule still wants the lower index first, as
        // sortedOrder leaves it.
        if (!ascending)
            c = -c;
        // Equal keys must keep the given order, as the stable sort leaves them.
        if (c > 0 || (c == 0 && a > b))
            return false;
    }
    return true;
}

} // namespace hl
