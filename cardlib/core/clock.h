// The library's clock: seconds since the library was loaded (monotonic), or a manual clock that
// tests set and advance. Every card and trace line takes its time from it.
#pragma once

#include <optional>

namespace tervex {

double now();
// Stands at `seconds` until set again or advanced; std::nullopt goes back to the monotonic clock.
void setManualTime(std::optional<double> seconds);
// Moves the manual clock on by `seconds`, from the monotonic time if it was not manual.
void advanceManualTime(double seconds);

} // namespace tervex
