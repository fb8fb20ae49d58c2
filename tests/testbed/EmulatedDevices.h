// Emulated drivers on a umockdev testbed, for the Linux card's tests and benchmarks. Each
// behaves as its kernel counterpart does where the card depends on it, and records what
// reached it.
#pragma once

#include "testbed/EmulatedGpioChip.h"
#include "testbed/EmulatedPwmChip.h"
#include "testbed/EmulatedSpeaker.h"
#include "testbed/EmulatedWatchdog.h"
