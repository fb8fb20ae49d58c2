#include "clock.h"

#include <chrono>
#include <mutex>

namespace tervex {
namespace {

const auto kLoaded = std::chrono::steady_clock::now();

// The clock has a lock of its own: tests move it from threads that do not hold the library's.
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

void setManualTime(std::optional<double> seconds) {
    const std::lock_guard lock(clockMutex);
    manualSeconds = seconds;
}

void advanceManualTime(double seconds) {
    const std::lock_guard lock(clockMutex);
    manualSeconds = (manualSeconds ? *manualSeconds : monotonicSeconds()) + seconds;
}

} // namespace tervex
