// The trace file, written so that the library never blocks or dies on it: it is opened and
// written without blocking, and a reader that has gone raises no SIGPIPE.
#pragma once

#include <string>
#include <string_view>

#include "unique_fd.h"

namespace tervex {

class TraceFile {
public:
    enum class Outcome {
        Written, // the text is written, or its tail waits to follow before the next text
        Stalled, // the reader has no room now: nothing of the text was taken
        Failed,  // the file is closed; error() says why
    };

    TraceFile() = default;
    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;
    ~TraceFile() { close(); }

    // Truncates `path` for writing; false with error() set when it cannot be used, such as a
    // FIFO that no process reads.
    bool open(const std::string &path);
    void close();
    bool isOpen() const { return fd_.valid(); }

    // Writes the rest of a text that the reader took only in part, then `text`.
    Outcome write(std::string_view text);
    const std::string &error() const { return error_; }

private:
    enum class Flush { Done, Stalled, Failed };
    Flush flush(std::string_view &text);

    UniqueFd fd_;
    bool pipe_ = false;   // a FIFO or socket: a write after its reader has gone raises SIGPIPE
    std::string pending_; // the unwritten tail of the last text
    std::string error_;
};

} // namespace tervex
