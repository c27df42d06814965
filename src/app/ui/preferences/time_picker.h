#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace hl::time_picker {

// Picks a time of day in 24-hour form, starting at `minutes` (minutes of the
// day); answers the chosen minute of the day, or none when dismissed. Tests
// replace the picker; nullptr restores the real one.
using Picker = std::function<std::optional<int>(QWidget* parent, int minutes)>;
void setPicker(Picker picker);
std::optional<int> pickTime(QWidget* parent, int minutes);

} // namespace hl::time_picker
