// Trace lines: one JSON object per call or card event, kept for tests while recording and
// written to the trace file while one is set.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "trace_file.h"

namespace tervex {

using TraceLine = nlohmann::ordered_json;

// Seconds rounded to microseconds, as lines carry them.
double traceTime(double seconds);
// JSON has no infinities or NaN: a non-finite number is written as null.
TraceLine traceNumber(double value);
// The line as written to the trace file, without its line break.
std::string traceText(const TraceLine &line);
// The same, ended by a line break: one line of the trace file or the channel.
std::string traceLineText(const TraceLine &line);

class TraceLog {
public:
    void setRecording(bool on);
    void clearRecorded() { recorded_.clear(); }
    const std::vector<TraceLine> &recorded() const { return recorded_; }

    // Truncates and writes to `path` from now on; empty stops writing. A line the file has no
    // room for now is dropped and counted; the count goes in a line of its own ("dropped")
    // before the next line that is written.
    void setPath(const std::string &path);
    void write(TraceLine line);
    // Called with every event line as it is written.
    void onEvent(std::function<void(const TraceLine &)> listener) {
        eventListener_ = std::move(listener);
    }

    // The oldest problem with the trace file not taken yet, "<path>: <what>". Each problem
    // is printed on stderr as it arises and taken once; a new path forgets the old ones.
    std::optional<std::string> takeProblem();

private:
    void writeToFile(const TraceLine &line);
    void tell(std::string_view what);

    bool recording_ = false;
    std::vector<TraceLine> recorded_;
    std::string path_;
    TraceFile file_;
    uint64_t dropped_ = 0; // lines not written since the last one that was
    bool toldDropping_ = false;
    std::deque<std::string> problems_;
    std::function<void(const TraceLine &)> eventListener_;
};

} // namespace tervex
