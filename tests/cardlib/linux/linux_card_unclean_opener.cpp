// A second opener of a watchdog, such as a watchdog daemon, that pets it once and dies without
// disarming it: the kernel must keep that watchdog armed.
#include <csignal>

#include <fcntl.h>
#include <linux/watchdog.h>
#include <sys/ioctl.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        return 2;
    }
    const int fd = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::ioctl(fd, WDIOC_KEEPALIVE, 0) != 0) {
        return 1;
    }
    ::raise(SIGKILL);
    return 0;
}
