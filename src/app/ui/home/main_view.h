#pragma once

#include <QString>

#include <optional>

namespace hl {

enum class ViewKind { torrents, feed, search, providers, rules, sites };

// The view in the main area; the provider id only matters for the feed.
struct MainView {
    ViewKind kind = ViewKind::torrents;
    std::optional<QString> providerId;

    bool operator==(const MainView&) const = default;
};

} // namespace hl
