// How a procedure runs the steps it starts itself, such as its timer's ticks: the window runs
// each under its fault report, an unattended run records the fault against its check. A step
// that raises ends in the runner, never in Qt's event delivery.
#pragma once

#include <functional>

// Runs `body` as the step `name` ("timing test", "polling").
using StepRunner = std::function<void(const char *name, const std::function<void()> &body)>;
