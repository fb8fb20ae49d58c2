#include "trace_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tervex {
namespace {

// Keeps a write to a pipe whose reader has gone from ending the process: SIGPIPE is blocked
// in this thread around the write, and the one the write raised is taken before the thread's
// mask comes back. The process's signal dispositions stay as the program set them.
class SigpipeGuard {
public:
    explicit SigpipeGuard(bool active) : active_(active) {
        if (!active_) {
            return;
        }
        sigemptyset(&sigpipe_);
        sigaddset(&sigpipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &sigpipe_, &oldMask_);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;

    ~SigpipeGuard() {
        if (!active_) {
            return;
        }
        if (brokenPipe_ && !alreadyPending_) {
            const timespec noWait{};
            while (sigtimedwait(&sigpipe_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    }

    void sawBrokenPipe() { brokenPipe_ = true; }

private:
    bool active_;
    bool alreadyPending_ = false;
    bool brokenPipe_ = false;
    sigset_t sigpipe_{};
    sigset_t oldMask_{};
};

std::string reasonOf(int error) {
    return error == EPIPE ? "its reader has gone" : std::strerror(error);
}

} // namespace

bool TraceFile::open(const std::string &path) {
    close();
    // Without O_NONBLOCK, opening a FIFO waits for a reader, and writing to it waits for room.
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                     0666));
    if (!fd_.valid()) {
        const int error = errno;
        struct stat info {};
        const bool fifo =
            error == ENXIO && stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
        error_ = "cannot open trace: " +
                 std::string(fifo ? "no process reads this FIFO" : std::strerror(error));
        return false;
    }
    struct stat info {};
    pipe_ = fstat(fd_.get(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
    return true;
}

void TraceFile::close() {
    fd_.reset();
    pending_.clear();
}

TraceFile::Outcome TraceFile::write(std::string_view text) {
    if (!pending_.empty()) {
        std::string_view rest = pending_;
        const Flush flushed = flush(rest);
        pending_.erase(0, pending_.size() - rest.size());
        if (flushed == Flush::Stalled) {
            return Outcome::Stalled;
        }
        if (flushed == Flush::Failed) {
            close();
            return Outcome::Failed;
        }
    }
    const std::size_t whole = text.size();
    switch (flush(text)) {
    case Flush::Done:
        return Outcome::Written;
    case Flush::Stalled:
        if (text.size() == whole) {
            return Outcome::Stalled;
        }
        // A line longer than the reader's room went in part: the rest follows before the
        // next text, so that the reader still gets whole lines.
        pending_.assign(text);
        return Outcome::Written;
    case Flush::Failed:
        break;
    }
    close();
    return Outcome::Failed;
}

// Writes as much of `text` as the file takes now and removes it from `text`.
TraceFile::Flush TraceFile::flush(std::string_view &text) {
    SigpipeGuard guard(pipe_);
    while (!text.empty()) {
        const ssize_t count = ::write(fd_.get(), text.data(), text.size());
        if (count >= 0) {
            text.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            return Flush::Stalled;
        }
        if (error == EPIPE) {
            guard.sawBrokenPipe();
        }
        error_ = "cannot write trace: " + reasonOf(error);
        return Flush::Failed;
    }
    return Flush::Done;
}

} // namespace tervex
