// Shared pieces of the in-process benchmarks: the program's window on the two default virtual
// cards, shown offscreen, with only the benchmark driving it.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

class TMainForm;

// Log sizes the benchmarks run at, in characters: 10 KB, 1 MB and 10 MB.
inline constexpr int64_t kSmallLog = 10 << 10;
inline constexpr int64_t kMediumLog = 1 << 20;
inline constexpr int64_t kLargeLog = 10 << 20;

// A log of at least `chars` characters, made of timing-test messages.
QString logOf(int64_t chars);

// The window shown, its poll timer running at an hour: no tick of its own adds to a figure, and
// the ticks a benchmark delivers reach the handler through the timer's connection.
std::unique_ptr<TMainForm> quietWindow();

// Adds about `chars` characters to the log of `card` in one message, as AddCardLog is the only
// writer of a stored log; the view shows it when `card` is selected.
void giveLog(TMainForm &form, int32_t card, int64_t chars);

// Runs the repaint that the last change asked for, as the event loop would.
void paintPending();
