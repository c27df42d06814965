#pragma once

#include <functional>

class QWidget;

namespace hl {

inline constexpr int kThemeFadeMs = 200;

// Applies a look change to a shown window as a short cross-fade: the old
// look is captured, `apply` runs at once, and the capture fades out on top
// of the new look. Hidden windows change at once.
void fadeLookChange(QWidget* window, const std::function<void()>& apply);

} // namespace hl
