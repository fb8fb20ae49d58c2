#include "check/RunOutput.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

class OutputThread {
public:
    OutputThread() {
        // Never joined: a write held up by its reader must not hold up the program's exit.
        std::thread([this] { run(); }).detach();
    }

    void queue(int fd, const QByteArray &bytes) {
        {
            const std::lock_guard lock(mutex_);
            pending_.emplace_back(fd, bytes);
        }
        changed_.notify_all();
    }

    void drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_.empty() && !writing_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !pending_.empty(); });
            auto [fd, bytes] = std::move(pending_.front());
            pending_.pop_front();
            writing_ = true;
            lock.unlock();
            writeAll(fd, bytes);
            lock.lock();
            writing_ = false;
            changed_.notify_all();
        }
    }

    static void writeAll(int fd, const QByteArray &bytes) {
        const char *next = bytes.constData();
        auto left = static_cast<size_t>(bytes.size());
        while (left > 0) {
            const ssize_t written = ::write(fd, next, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // The reader went away (SIGPIPE is ignored): what is left is lost, not waited on.
                return;
            }
            next += written;
            left -= static_cast<size_t>(written);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<int, QByteArray>> pending_;
    bool writing_ = false;
};

// Never destroyed: its thread may still be writing while the program exits.
OutputThread &outputThread() {
    static auto *const thread = new OutputThread;
    return *thread;
}

} // namespace

void queueOutput(int fd, const QByteArray &bytes) {
    outputThread().queue(fd, bytes);
}

void drainOutput() {
    outputThread().drain();
}
