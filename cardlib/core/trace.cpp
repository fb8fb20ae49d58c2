/*
 * Turns trace lines into single-line JSON and passes each one to the event listener, the trace
 * file and the in-memory record, as far as these are active. TraceLog::write is the way in;
 * writeToFile counts the lines the file has no room for, and tell queues problems until
 * takeProblem fetches them. TraceLog takes no lock itself, so callers must serialise its use.
 */
#include "trace.h"

#include <cmath>
#include <cstdio>

#include "channel_protocol.h"

namespace tervex {

double traceTime(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}

TraceLine traceNumber(double value) {
    return std::isfinite(value) ? TraceLine(value) : TraceLine();
}

std::string traceText(const TraceLine &line) {
    // Replace keeps a name with bytes that are not UTF-8 valid JSON.
    return line.dump(-1, ' ', false, TraceLine::error_handler_t::replace);
}

std::string traceLineText(const TraceLine &line) {
    return traceText(line) + '\n';
}

void TraceLog::setRecording(bool on) {
    recording_ = on;
    if (!on) {
        recorded_.clear();
    }
}

void TraceLog::setPath(const std::string &path) {
    file_.close();
    // Set before opening, because tell puts path_ in front of the error; the old problems are
    // cleared first so that this one stays.
    path_ = path;
    dropped_ = 0;
    toldDropping_ = false;
    problems_.clear();
    if (!path.empty() && !file_.open(path)) {
        tell(file_.error());
    }
}

void TraceLog::write(TraceLine line) {
    if (eventListener_ && line.contains(kKeyEvent)) {
        eventListener_(line);
    }
    if (file_.isOpen()) {
        writeToFile(line);
    }
    if (recording_) {
        // Last, since the move empties `line`.
        recorded_.push_back(std::move(line));
    }
}

std::optional<std::string> TraceLog::takeProblem() {
    if (problems_.empty()) {
        return std::nullopt;
    }
    std::string problem = std::move(problems_.front());
    problems_.pop_front();
    return problem;
}

void TraceLog::writeToFile(const TraceLine &line) {
    std::string lines;
    // After three dropped lines the text starts with a line holding "dropped": 3, sent in one
    // write with the new line. The count returns to 0 only on Written; another stall makes it 4.
    if (dropped_ > 0) {
        const TraceLine time = line.contains("t") ? line["t"] : TraceLine();
        lines = traceLineText({{"t", time}, {"dropped", dropped_}});
    }
    lines += traceLineText(line);
    switch (file_.write(lines)) {
    case TraceFile::Outcome::Written:
        dropped_ = 0;
        break;
    case TraceFile::Outcome::Stalled:
        ++dropped_;
        if (!toldDropping_) {
            toldDropping_ = true;
            tell("trace reader is not keeping up: lines are dropped and their count written "
                 "into the trace");
        }
        break;
    case TraceFile::Outcome::Failed:
        tell(file_.error());
        break;
    }
}

// Told once: the library runs on, with the trace given up when the file failed.
void TraceLog::tell(std::string_view what) {
    std::string problem = path_ + ": " + std::string(what);
    std::fprintf(stderr, "tervex-sim: %s\n", problem.c_str());
    problems_.push_back(std::move(problem));
}

} // namespace tervex
