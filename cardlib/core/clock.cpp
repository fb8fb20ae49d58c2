// Model time: seconds since the library was loaded, or a manual clock that tests move.
#include <chrono>
#include <mutex>
#include <optional>

#include "tervex_sim.h"

namespace tervex_sim {
namespace {

const auto kLoaded = std::chrono::steady_clock::now();

std::mutex clockMutex;
std::optional<double> manualSeconds;

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - kLoaded).count();
}

} // namespace

double now() {
    const std::lock_guard lock(clockMutex);
    return manualSeconds ? *manualSeconds : monotonicSeconds();
}

void useManualClock(double seconds) {
    setTime(seconds);
}

void useRealClock() {
    const std::lock_guard lock(clockMutex);
    manualSeconds.reset();
}

void setTime(double seconds) {
    const std::lock_guard lock(clockMutex);
    manualSeconds = seconds;
}

void advance(double seconds) {
    const std::lock_guard lock(clockMutex);
    manualSeconds = (manualSeconds ? *manualSeconds : monotonicSeconds()) + seconds;
}

} // namespace tervex_sim
