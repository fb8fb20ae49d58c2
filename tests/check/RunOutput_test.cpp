// What a run says while it runs goes out by a thread of its own: a reader that has stopped
// reading holds up nobody who queues, and what was queued arrives whole and in order once it
// reads again.
#include <array>
#include <chrono>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "check/RunOutput.h"

namespace {

// A pipe whose buffer is full: the next blocking write to `write` waits for its reader.
struct FullPipe {
    FullPipe() {
        EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
        const int flags = ::fcntl(ends[1], F_GETFL);
        ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (::write(ends[1], block.data(), block.size()) > 0) {
            filled += block.size();
        }
        ::fcntl(ends[1], F_SETFL, flags);
    }
    ~FullPipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    FullPipe(const FullPipe &) = delete;
    FullPipe &operator=(const FullPipe &) = delete;

    // Everything the pipe holds or gets until `bytes` have come.
    std::string read(std::size_t bytes) const {
        std::string got;
        std::array<char, 8192> buffer{};
        while (got.size() < bytes) {
            const ssize_t count = ::read(ends[0], buffer.data(), buffer.size());
            if (count <= 0) {
                break;
            }
            got.append(buffer.data(), static_cast<std::size_t>(count));
        }
        return got;
    }

    std::array<int, 2> ends{};
    std::size_t filled = 0;
};

TEST(RunOutput, AReaderThatStoppedReadingHoldsUpNobodyAndGetsEverythingInOrder) {
    FullPipe pipe;
    ASSERT_GT(pipe.filled, 0u);
    const auto started = std::chrono::steady_clock::now();
    queueOutput(pipe.ends[1], "card 0 identity: passed\n");
    queueOutput(pipe.ends[1], "card 1 identity: passed\n");
    // Returned at once, though nothing can be written.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));

    const std::string lines = "card 0 identity: passed\ncard 1 identity: passed\n";
    const std::string got = pipe.read(pipe.filled + lines.size());
    ASSERT_EQ(got.size(), pipe.filled + lines.size());
    EXPECT_EQ(got.substr(pipe.filled), lines);
    drainOutput();
}

TEST(RunOutput, ADrainWaitsUntilTheQueuedBytesAreWritten) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
    queueOutput(ends[1], "1 passed, 0 failed, 0 skipped\n");
    drainOutput();
    // Written by now: a non-blocking read finds it.
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    std::array<char, 64> buffer{};
    const ssize_t count = ::read(ends[0], buffer.data(), buffer.size());
    ASSERT_GT(count, 0);
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(count)),
              "1 passed, 0 failed, 0 skipped\n");
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(RunOutput, AReaderThatWentAwayLosesWhatWasLeftAndHoldsUpNoDrain) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
    ::close(ends[0]);
    // SIGPIPE ignored, as wdg-check has it: the write fails with EPIPE.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    queueOutput(ends[1], "lost\n");
    drainOutput();
    std::signal(SIGPIPE, previous);
    ::close(ends[1]);
}

} // namespace
