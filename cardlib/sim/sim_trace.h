// Trace lines: one JSON object per call or card event, kept for tests while recording and
// written to the trace file while one is set.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tervex_sim {

using TraceLine = nlohmann::ordered_json;

// Seconds rounded to microseconds, as lines carry them.
double traceTime(double seconds);
// JSON has no infinities or NaN: a non-finite number is written as null.
TraceLine traceNumber(double value);

class TraceLog {
public:
    void setRecording(bool on);
    void clearRecorded() { recorded_.clear(); }
    const std::vector<TraceLine> &recorded() const { return recorded_; }

    // Truncates and writes to `path` from now on; empty stops writing.
    void setPath(const std::string &path);
    void write(TraceLine line);

private:
    void fail(std::string_view what);

    bool recording_ = false;
    std::vector<TraceLine> recorded_;
    std::string path_;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file_{nullptr, &std::fclose};
};

} // namespace tervex_sim
