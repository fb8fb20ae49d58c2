/*
 * Builds a fake device tree on a umockdev testbed and lets C++ callbacks play the drivers behind
 * its nodes. An ioctl or write on a driver node arrives as a umockdev signal, is recorded in
 * calls_, and is then answered by the node's NodeDriver. Releases take another path: the process's
 * own closes come through the interposed close(), while those of other processes are read later
 * from inotify, and a counter per handler keeps one close from being told twice. The interposed
 * write() consults the stores that checkWrites() registers before data reaches an attribute. Hooks
 * live in one process-wide registry, from which a testbed removes its own when destroyed.
 */
#include "testbed/LinuxTestbed.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <umockdev.h>
#include <unistd.h>

namespace linux_testbed {

// Ties one node to its driver. Its address is handed to the signal callbacks and to the release
// hook, so it must stay where it is until the testbed has detached the node.
struct Testbed::Handler {
    Testbed *testbed;
    std::string node;
    NodeDriver driver;
    // A reference the testbed holds; the destructor gives it back after detaching the node.
    UMockdevIoctlBase *base = nullptr;
    // Closes in this process told to the driver whose inotify event has not been read yet.
    int closesTold = 0;
};

namespace {

// The effective user and group of the calling thread alone: glibc's seteuid would change every
// thread's, umockdev's among them.
void setThreadIds(uid_t user, gid_t group) {
    // Privileged first: the group while the user may still set it.
    if (::geteuid() == 0) {
        ::syscall(SYS_setresgid, -1, group, -1);
        ::syscall(SYS_setresuid, -1, user, -1);
    } else {
        ::syscall(SYS_setresuid, -1, user, -1);
        ::syscall(SYS_setresgid, -1, group, -1);
    }
}

// What the testbeds hook into the process's own calls, by the real path of the file: the
// checked sysfs attributes (write) and the driver nodes whose releases a driver follows
// (close), which umockdev does not report: inotify tells of them only afterwards.
struct Interposed {
    // Guards both maps. Hooks are copied out under it and run without it.
    std::mutex mutex;
    std::map<std::string, AttributeStore> stores;
    std::map<std::string, std::function<void()>> releases;
    // Lets write() and close() skip the path lookup with one atomic load while nothing is hooked.
    std::atomic<bool> any{false};

    // To be called with the mutex held after each change to the maps, or new hooks would stay
    // unseen.
    void updateAny() { any = !stores.empty() || !releases.empty(); }
};

// Made on first use, because write() and close() can run before the globals of this file are
// initialised.
Interposed &interposed() {
    static Interposed hooks;
    return hooks;
}

// Hooks are looked up by what /proc/self/fd shows, which has symbolic links resolved, so keys must
// be resolved too. A path that cannot be resolved, such as one that does not exist yet, is
// returned unchanged.
std::string realPath(const std::string &path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Runs `hook` with the real path of `fd` unless no testbed hooks anything or this thread is
// already inside a hook (a hook that prints or makes files comes back here); 0 otherwise.
template <class Hook> int withPathOf(int fd, Hook &&hook) {
    // Per thread, so that a hook running on one thread does not switch off the hooks of another.
    thread_local bool inside = false;
    if (!interposed().any.load() || inside) {
        return 0;
    }
    inside = true;
    char path[PATH_MAX];
    // readlink() adds no terminator, so the string is built from the returned length. A pipe or
    // socket yields a name like "pipe:[123]", which matches no hooked path.
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    const int error = length > 0 ? hook(std::string(path, static_cast<std::size_t>(length))) : 0;
    inside = false;
    return error;
}

// Returns a copy, so the hook can run after the lock is released and may itself register hooks. A
// path without one gives an empty function, which callers test for.
template <class Value>
Value hookAt(const std::map<std::string, Value> &hooks, const std::string &path) {
    const std::lock_guard lock(interposed().mutex);
    const auto found = hooks.find(path);
    return found == hooks.end() ? Value{} : found->second;
}

// The errno with which a checked attribute refuses this write, 0 for any other write. The
// store is the kernel's: it runs with the test's own rights also while Unprivileged.
int storeRefusal(int fd, const void *data, std::size_t count) {
    return withPathOf(fd, [&](const std::string &path) {
        const auto store = hookAt(interposed().stores, path);
        if (!store) {
            return 0;
        }
        uid_t realUser = 0;
        uid_t user = 0;
        uid_t savedUser = 0;
        gid_t realGroup = 0;
        gid_t group = 0;
        gid_t savedGroup = 0;
        ::getresuid(&realUser, &user, &savedUser);
        ::getresgid(&realGroup, &group, &savedGroup);
        // setThreadIds() changes effective ids only, so a thread that dropped from root has
        // effective user 65534 but saved user 0. That difference shows there are rights to regain,
        // and the saved ids say which.
        const bool regain = user != savedUser;
        if (regain) {
            setThreadIds(savedUser, savedGroup);
        }
        const int error = store(std::string(static_cast<const char *>(data), count));
        if (regain) {
            // Back to the ids the caller had, before its write goes on or fails.
            setThreadIds(user, group);
        }
        return error;
    });
}

// The size field encoded in the ioctl number: EVIOCGBIT(0, 8) gives 8, and a request defined
// without an argument gives 0.
std::size_t argumentSize(unsigned long request) {
    return (request >> _IOC_SIZESHIFT) & _IOC_SIZEMASK;
}

// Makes the directories above the last slash and not the last component: "/a/b/c" makes /a and
// /a/b. A caller that wants the whole path made ends it with a slash. Directories that already
// exist are left as they are.
void makeDirectories(const std::string &path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
}

void tellRelease(int fd) {
    withPathOf(fd, [](const std::string &path) {
        if (const auto release = hookAt(interposed().releases, path)) {
            release();
        }
        return 0;
    });
}

} // namespace

Testbed::Testbed() : testbed_(umockdev_testbed_new()) {
    gchar *root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
    const std::string nodes = root_ + kNodeDirectory;
    makeDirectories(nodes + "/");
    // Non-blocking, because readNodeEvents() reads until nothing is left and would otherwise hang
    // there.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(inotify_, nodes.c_str(), IN_OPEN | IN_CLOSE);
}

Testbed::~Testbed() {
    {
        auto &hooks = interposed();
        // The hooks go first: they point at handlers freed below, and the closes that follow in
        // this destructor would still look them up.
        const std::lock_guard lock(hooks.mutex);
        for (const auto &path : hookedPaths_) {
            hooks.stores.erase(path);
            hooks.releases.erase(path);
        }
        hooks.updateAny();
    }
    for (const auto &handler : handlers_) {
        // Detached before the reference is dropped and while the handler, which the signals carry
        // as user data, still exists.
        umockdev_testbed_detach_ioctl(testbed_, handler->node.c_str(), nullptr);
        g_object_unref(handler->base);
    }
    g_object_unref(testbed_);
    ::close(inotify_);
}

std::string Testbed::addDevice(const std::string &subsystem, const std::string &name,
                               const std::vector<std::pair<std::string, std::string>> &attributes,
                               const std::string &parent,
                               const std::vector<std::pair<std::string, std::string>> &properties) {
    // Flattens pairs into the list umockdev expects: {{"dev", "247:0"}} becomes "dev", "247:0",
    // null. The pointers borrow from the given strings, which must outlive the call.
    const auto nullTerminated = [](const std::vector<std::pair<std::string, std::string>> &pairs) {
        std::vector<const gchar *> list;
        for (const auto &[key, value] : pairs) {
            list.push_back(key.c_str());
            list.push_back(value.c_str());
        }
        list.push_back(nullptr);
        return list;
    };
    auto attributeList = nullTerminated(attributes);
    auto propertyList = nullTerminated(properties);
    gchar *path = umockdev_testbed_add_devicev(
        testbed_, subsystem.c_str(), name.c_str(), parent.empty() ? nullptr : parent.c_str(),
        const_cast<gchar **>(attributeList.data()), const_cast<gchar **>(propertyList.data()));
    if (!path) {
        throw std::runtime_error("umockdev could not add " + name);
    }
    // Copied so that the string umockdev allocated can be freed at once.
    std::string device = path;
    g_free(path);
    return device;
}

void Testbed::setAttribute(const std::string &device, const std::string &name,
                           const std::string &value) {
    umockdev_testbed_set_attribute(testbed_, device.c_str(), name.c_str(), value.c_str());
}

void Testbed::removeAttribute(const std::string &device, const std::string &name) {
    ::unlink((root_ + device + "/" + name).c_str());
}

void Testbed::removeDevice(const std::string &device) {
    umockdev_testbed_remove_device(testbed_, device.c_str());
}

void Testbed::addNode(const std::string &node) {
    const std::string path = root_ + node;
    makeDirectories(path);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    ::close(fd);
    // Making the node is not an open by the code under test.
    const std::lock_guard lock(eventsMutex_);
    readNodeEvents();
    // This also forgets what was recorded for other nodes, but their drivers have already been
    // told of the releases among it.
    nodeEvents_.clear();
}

// With no other callbacks, writes to the node succeed and are recorded, and its releases are not
// followed.
void Testbed::addIoctlNode(const std::string &node, IoctlAnswer answer) {
    addDriverNode(node, {std::move(answer), {}, {}, {}});
}

// The node file must exist first: its real path is the key of the release hook. Throws if the file
// cannot be made or umockdev cannot attach to it.
void Testbed::addDriverNode(const std::string &node, NodeDriver driver) {
    addNode(node);
    // On the heap, since the raw pointer given out below must survive handlers_ growing.
    auto handler = std::make_unique<Handler>(Handler{this, node, std::move(driver), nullptr, 0});
    handler->base = umockdev_ioctl_base_new();
    // The plus sign turns the captureless lambda into the plain function pointer that G_CALLBACK
    // can cast; the handler comes in through the user pointer instead.
    const auto onIoctl =
        +[](UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer user) -> gboolean {
        auto *self = static_cast<Handler *>(user);
        self->testbed->catchUp();
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        const std::size_t size = argumentSize(request);
        UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
        UMockdevIoctlData *data = nullptr;
        if (size > 0) {
            // Follows the caller's pointer to the argument's bytes. If that fails, data stays null
            // and the driver sees an empty vector.
            data = umockdev_ioctl_data_resolve(arg, 0, size, nullptr);
        }
        std::vector<uint8_t> bytes;
        if (data) {
            bytes.assign(data->data, data->data + data->data_len);
        }
        {
            // Recorded before the driver answers, so refused requests are listed too, with the
            // bytes as the caller passed them. The lock ends here, so the driver can call calls().
            const std::lock_guard lock(self->testbed->mutex_);
            self->testbed->calls_.push_back({self->node, request, bytes});
        }
        const int error = self->driver.ioctl ? self->driver.ioctl(request, bytes) : ENOTTY;
        // The caller's buffer changes only on success, and never beyond its own size even if the
        // driver made the vector longer.
        if (data && error == 0) {
            std::memcpy(data->data, bytes.data(),
                        std::min<std::size_t>(bytes.size(), data->data_len));
        }
        umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
        return TRUE;
    };
    const auto onWrite =
        +[](UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer user) -> gboolean {
        auto *self = static_cast<Handler *>(user);
        self->testbed->catchUp();
        UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
        const std::vector<uint8_t> bytes(arg->data, arg->data + arg->data_len);
        {
            const std::lock_guard lock(self->testbed->mutex_);
            // Request 0 marks a write in the record; describe() in the emulated watchdog relies on
            // it.
            self->testbed->calls_.push_back({self->node, 0, bytes});
        }
        // Without a write callback the write is taken whole. On success the caller gets the full
        // length, otherwise -1 and the errno.
        const int error = self->driver.write ? self->driver.write(bytes) : 0;
        umockdev_ioctl_client_complete(client, error == 0 ? static_cast<glong>(arg->data_len) : -1,
                                       error);
        return TRUE;
    };
    const auto onOpened = +[](UMockdevIoctlBase *, UMockdevIoctlClient *, gpointer user) {
        auto *self = static_cast<Handler *>(user);
        self->testbed->catchUp();
        if (self->driver.opened) {
            self->driver.opened();
        }
    };

    // Connected before attaching, so that no client can arrive unheard.
    g_signal_connect(handler->base, "handle-ioctl", G_CALLBACK(onIoctl), handler.get());
    g_signal_connect(handler->base, "handle-write", G_CALLBACK(onWrite), handler.get());
    g_signal_connect(handler->base, "client-connected", G_CALLBACK(onOpened), handler.get());
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, node.c_str(), handler->base, &error)) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev could not attach to " + node + ": " + message);
    }
    // Only drivers that follow releases are hooked; closes of other nodes pass straight through.
    if (handler->driver.released) {
        const std::string path = realPath(root_ + node);
        auto &hooks = interposed();
        const std::lock_guard lock(hooks.mutex);
        hooks.releases[path] = [this, self = handler.get()] {
            closedHere(*self);
        };
        hooks.updateAny();
        hookedPaths_.push_back(path);
    }
    // closed() walks handlers_ under this mutex, from whichever thread reads the events.
    const std::lock_guard lock(eventsMutex_);
    handlers_.push_back(std::move(handler));
}

// The store runs before the write, and a non-zero errno from it keeps the data from the file. The
// attribute should exist by now so that its path resolves; a second store for the same attribute
// replaces the first.
void Testbed::checkWrites(const std::string &device, const std::string &name,
                          AttributeStore store) {
    const std::string path = realPath(root_ + device + "/" + name);
    auto &hooks = interposed();
    const std::lock_guard lock(hooks.mutex);
    hooks.stores[path] = std::move(store);
    hooks.updateAny();
    hookedPaths_.push_back(path);
}

void Testbed::removeNode(const std::string &node) {
    ::unlink((root_ + node).c_str());
}

// Mode 0 does not stop root, so a test running as root needs Unprivileged to see the refusal.
void Testbed::denyNode(const std::string &node) {
    // Others may reach the node, so that an unprivileged user finds it and is refused.
    for (std::string directory = root_ + node; directory.size() > root_.size();) {
        // Climbs one level a turn: for /dev/x it opens up the root's /dev, then the root itself,
        // where the loop ends.
        directory.resize(directory.rfind('/'));
        ::chmod(directory.c_str(), 0755);
    }
    ::chmod(root_.c_str(), 0755);
    ::chmod((root_ + node).c_str(), 0);
    // umockdev's preload library connects to the testbed's ioctl socket before it opens.
    ::chmod((root_ + "/ioctl/_default").c_str(), 0777);
}

std::vector<std::string> Testbed::nodeEvents() {
    const std::lock_guard lock(eventsMutex_);
    readNodeEvents();
    return nodeEvents_;
}

// A close of a driver node that was not this process's own was a release in another process
// under this testbed (its close, or its exit): the driver learns of it here, before the next
// thing that reaches it.
void Testbed::readNodeEvents() {
    // Aligned because the entries are read in place as inotify_event.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t count = 0; (count = ::read(inotify_, buffer, sizeof buffer)) > 0;) {
        for (ssize_t offset = 0; offset < count;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            const std::string name = event->len > 0 ? event->name : "";
            if ((event->mask & IN_OPEN) != 0) {
                nodeEvents_.push_back("open " + name);
            }
            if ((event->mask & IN_CLOSE) != 0) {
                nodeEvents_.push_back("close " + name);
                // Reached with eventsMutex_ held, so a driver's released callback runs under that
                // lock.
                closed(std::string(kNodeDirectory) + "/" + name);
            }
            // Entries vary in length: the name, with its padding, follows the fixed part and is
            // counted in len.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void Testbed::closed(const std::string &node) {
    for (const auto &handler : handlers_) {
        if (handler->node != node || !handler->driver.released) {
            continue;
        }
        // Uses up one close already told by closedHere(). After two closes here and one elsewhere
        // the counter is 2, so of three close events two are swallowed and one reaches the driver.
        if (handler->closesTold > 0) {
            --handler->closesTold;
        } else {
            handler->driver.released();
        }
    }
}

void Testbed::closedHere(Handler &handler) {
    // Earlier closes elsewhere come first.
    const std::lock_guard lock(eventsMutex_);
    readNodeEvents();
    // Counted now, as the real close has yet to happen and its inotify event will come later;
    // uncounted, that event would release the node a second time.
    ++handler.closesTold;
    handler.driver.released();
}

void Testbed::catchUp() {
    const std::lock_guard lock(eventsMutex_);
    readNodeEvents();
}

std::string Testbed::nodeContents(const std::string &node) const {
    return fileContents(node);
}

void Testbed::setFile(const std::string &path, const std::string &text) {
    makeDirectories(root_ + path);
    std::ofstream file(root_ + path, std::ios::binary | std::ios::trunc);
    file << text;
}

// A file that cannot be opened reads as an empty string.
std::string Testbed::fileContents(const std::string &path) const {
    std::ifstream file(root_ + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<DeviceCall> Testbed::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

// Writes to the node appear in the list as 0.
std::vector<unsigned long> Testbed::requests(const std::string &node) const {
    std::vector<unsigned long> list;
    for (const auto &call : calls()) {
        if (call.node == node) {
            list.push_back(call.request);
        }
    }
    return list;
}

void Testbed::clearCalls() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
}

// Has an effect only for root, and only on the calling thread, so the object must be destroyed on
// the thread that made it.
Unprivileged::Unprivileged() {
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
        setThreadIds(kNobody, kNobody);
        // Read back because setThreadIds() reports no failure; the destructor restores only what
        // was really dropped.
        dropped_ = ::geteuid() == kNobody;
    }
}

Unprivileged::~Unprivileged() {
    if (dropped_) {
        // Possible because the saved user is still 0.
        setThreadIds(0, 0);
    }
}

// Reads the probe through the plain /sys path, without the testbed's root. It is found there only
// if umockdev's preload library redirects the process's file calls.
bool emulationActive(Testbed &testbed) {
    const std::string device = testbed.addDevice("wdg_sample_probe", "probe", {{"seen", "yes"}});
    std::ifstream probe("/sys/class/wdg_sample_probe/probe/seen");
    std::string seen;
    probe >> seen;
    testbed.removeDevice(device);
    return seen == "yes";
}

} // namespace linux_testbed

// Every write and close of the process passes here first (these definitions come before the
// C library's and umockdev's), so that a checked attribute can refuse a write as the kernel
// would and a driver learns of the release of its node as the kernel's would.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): glibc's are reserved
extern "C" ssize_t write(int fd, const void *data, size_t count) {
    using Write = ssize_t (*)(int, const void *, size_t);
    // Looked up once: the next definition in search order after this one, so umockdev's
    // redirection still applies where it is preloaded.
    static const auto next = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    if (const int error = linux_testbed::storeRefusal(fd, data, count); error != 0) {
        errno = error;
        return -1;
    }
    return next(fd, data, count);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): as for write
extern "C" int close(int fd) {
    using Close = int (*)(int);
    static const auto next = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
    // Told before the real close, while the descriptor still leads to a path.
    linux_testbed::tellRelease(fd);
    return next(fd);
}
