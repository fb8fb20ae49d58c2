#include "sim_trace.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace tervex_sim {

double traceTime(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}

TraceLine traceNumber(double value) {
    return std::isfinite(value) ? TraceLine(value) : TraceLine();
}

void TraceLog::setRecording(bool on) {
    recording_ = on;
    if (!on) {
        recorded_.clear();
    }
}

void TraceLog::setPath(const std::string &path) {
    file_.reset();
    path_ = path;
    if (path.empty()) {
        return;
    }
    file_.reset(std::fopen(path.c_str(), "w"));
    if (!file_) {
        fail("cannot open trace");
    }
}

void TraceLog::write(TraceLine line) {
    if (file_) {
        // Replace keeps a name with bytes that are not UTF-8 valid JSON.
        const auto text = line.dump(-1, ' ', false, TraceLine::error_handler_t::replace) + '\n';
        if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
            std::fflush(file_.get()) != 0) {
            fail("cannot write trace");
        }
    }
    if (recording_) {
        recorded_.push_back(std::move(line));
    }
}

// Reported once: the trace is given up and the library runs on.
void TraceLog::fail(std::string_view what) {
    const int error = errno;
    std::fprintf(stderr, "tervex-sim: %s: %.*s: %s\n", path_.c_str(), static_cast<int>(what.size()),
                 what.data(), std::strerror(error));
    file_.reset();
}

} // namespace tervex_sim
