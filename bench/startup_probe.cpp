// Starts a window program once and reports, in milliseconds from the fork, when its window was
// built (the first DO_ReadbackAll in the card library's trace), when the window was mapped on the
// X server (with --window) and when the first poll tick ran (the second DO_ReadbackAll); then
// ends it and reports its peak resident memory.
//
// Usage: startup_probe [--window TITLE] -- PROGRAM [ARGS...]
// Output: one line "built MS shown MS tick MS peak_kb KB" ("shown -" without --window).
//
// The trace goes through a FIFO, so each line is timed as it is written. With --window the probe
// watches the root window for maps (no window manager runs under Xvfb) and takes the first
// mapped window whose name is TITLE.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(20);

// The temporary folder that holds the FIFO, removed on every way out.
std::string folder;
std::string fifo;

void removeFifo() {
    if (!fifo.empty()) {
        unlink(fifo.c_str());
    }
    if (!folder.empty()) {
        rmdir(folder.c_str());
    }
}

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "startup_probe: %s\n", what.c_str());
    removeFifo();
    std::exit(1);
}

struct XConnection {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    ~XConnection() {
        if (connection) {
            xcb_disconnect(connection);
        }
    }
};

// Asks for the maps of the root's children; returns once the server has the request.
void watchMaps(XConnection &x) {
    x.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x.connection)) {
        fail("cannot connect to the X server");
    }
    x.root = xcb_setup_roots_iterator(xcb_get_setup(x.connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t *error = xcb_request_check(
        x.connection,
        xcb_change_window_attributes_checked(x.connection, x.root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        fail("cannot watch the root window");
    }
}

std::string windowName(const XConnection &x, xcb_window_t window) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        x.connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x.connection, cookie, nullptr), &std::free);
    if (!reply) {
        return {};
    }
    const auto *text = static_cast<const char *>(xcb_get_property_value(reply.get()));
    return {text, static_cast<size_t>(xcb_get_property_value_length(reply.get()))};
}

// Splits the FIFO's bytes into lines and counts the output readbacks among them.
class TraceReader {
public:
    explicit TraceReader(int fd) : fd_(fd) {}
    int fd() const { return fd_; }
    int readbacks() const { return readbacks_; }
    // Reads what is there; returns false at the end of the stream.
    bool drain() {
        char chunk[4096];
        for (;;) {
            const ssize_t got = read(fd_, chunk, sizeof chunk);
            if (got == 0) {
                return false;
            }
            if (got < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    return true;
                }
                fail(std::string("reading the trace: ") + std::strerror(errno));
            }
            pending_.append(chunk, static_cast<size_t>(got));
            size_t end = 0;
            while ((end = pending_.find('\n')) != std::string::npos) {
                if (std::string_view(pending_).substr(0, end).find(R"("op":"DO_ReadbackAll")") !=
                    std::string_view::npos) {
                    ++readbacks_;
                }
                pending_.erase(0, end + 1);
            }
        }
    }

private:
    int fd_;
    std::string pending_;
    int readbacks_ = 0;
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    std::optional<std::string> title;
    int first = 1;
    if (first + 1 < argc && std::string_view(argv[first]) == "--window") {
        title = argv[first + 1];
        first += 2;
    }
    if (first >= argc || std::string_view(argv[first]) != "--" || first + 1 >= argc) {
        fail("usage: startup_probe [--window TITLE] -- PROGRAM [ARGS...]");
    }
    char **program = argv + first + 1;

    char made[] = "/tmp/startup_probe.XXXXXX";
    if (!mkdtemp(made)) {
        fail("cannot make a temporary folder");
    }
    folder = made;
    if (mkfifo((folder + "/trace").c_str(), 0600) != 0) {
        fail("cannot make the trace FIFO");
    }
    fifo = folder + "/trace";
    // Open before the child, so that its library's open for writing does not wait.
    TraceReader trace(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    if (trace.fd() < 0) {
        fail("cannot open the trace FIFO");
    }
    XConnection x;
    if (title) {
        watchMaps(x);
    }

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        fail("cannot fork");
    }
    if (child == 0) {
        setenv("TERVEX_SIM_TRACE", fifo.c_str(), 1);
        unsetenv("TERVEX_SIM_CONFIG");
        dup2(STDERR_FILENO, STDOUT_FILENO); // the probe's own output is its one result line
        execvp(program[0], program);
        std::fprintf(stderr, "startup_probe: cannot run %s: %s\n", program[0],
                     std::strerror(errno));
        _exit(127);
    }

    std::optional<double> built;
    std::optional<double> shown;
    std::optional<double> tick;
    bool traceOpen = true;
    while (!tick || (title && !shown)) {
        if (Clock::now() - start > kTimeout) {
            kill(child, SIGKILL);
            fail("the program did not show its window and poll within the time limit");
        }
        std::vector<pollfd> fds{{trace.fd(), POLLIN, 0}};
        if (title) {
            fds.push_back({xcb_get_file_descriptor(x.connection), POLLIN, 0});
        }
        poll(fds.data(), fds.size(), 100);
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            // Linux reports no hang-up on a FIFO that never had a writer: an end read here is
            // the child's library closing it.
            traceOpen = trace.drain();
            if (!built && trace.readbacks() >= 1) {
                built = millisecondsSince(start);
            }
            if (!tick && trace.readbacks() >= 2) {
                tick = millisecondsSince(start);
            }
        }
        while (title) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
                xcb_poll_for_event(x.connection), &std::free);
            if (!event) {
                break;
            }
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !shown) {
                const double at = millisecondsSince(start);
                const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
                if (windowName(x, map->window) == *title) {
                    shown = at;
                }
            }
        }
        if (title && xcb_connection_has_error(x.connection)) {
            fail("lost the X server");
        }
        int status = 0;
        if (!traceOpen || waitpid(child, &status, WNOHANG) == child) {
            kill(child, SIGKILL);
            fail("the program ended or closed its trace before its first poll tick");
        }
    }

    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        fail("cannot wait for the program");
    }
    close(trace.fd());
    removeFifo();

    std::printf("built %.1f shown ", built.value_or(0.0));
    if (shown) {
        std::printf("%.1f", *shown);
    } else {
        std::printf("-");
    }
    std::printf(" tick %.1f peak_kb %ld\n", *tick, usage.ru_maxrss);
    return 0;
}
