// A watchdog driver without keep-alive pings, for the VM suite's failed start. Loaded into the
// program with LD_PRELOAD, it answers every WDIOC_KEEPALIVE with EOPNOTSUPP, as the watchdog
// core does for a driver that lacks WDIOF_KEEPALIVEPING, and passes every other request on to
// the kernel: the real driver is opened, enabled and given its timeout, then the first ping is
// refused.
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <linux/watchdog.h>

// <sys/ioctl.h> is left out: its declaration is the one this definition takes the place of.
extern "C" int ioctl(int fd, unsigned long request, ...) {
    if (request == WDIOC_KEEPALIVE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    va_list arguments;
    va_start(arguments, request);
    // Every ioctl takes at most one argument, an integer or a pointer, passed as a word.
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    using Ioctl = int (*)(int, unsigned long, ...);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym's result is untyped
    static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    if (next == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, request, argument);
}
