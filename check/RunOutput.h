// What a run says while it runs (the progress lines, TAP's cases), written to standard output
// and error by a thread of its own: a reader that stops reading (a pager, a terminal held by
// Ctrl-S, a stalled ssh session) never holds up the event loop, whose timers pet the watchdogs
// and which takes the termination signals to the safe end.
#pragma once

#include <QByteArray>

// Queues `bytes` for file descriptor `fd` (1 or 2) and returns at once; the writes keep the
// order they were queued in.
void queueOutput(int fd, const QByteArray &bytes);

// Waits until everything queued is written (or its write failed: a reader that went away): for
// what the program writes itself afterwards, once no watchdog is left to pet.
void drainOutput();
