// Emulated kernel devices for the Linux card's tests, on umockdev: sysfs attributes, device
// nodes, and ioctl and write handlers that record what reached them and answer as a driver
// would. The process must run with umockdev's preload library (umockdev-wrapper).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// umockdev's own struct tags, declared here so that GLib stays out of the tests that include this.
struct _UMockdevTestbed;   // NOLINT(bugprone-reserved-identifier)
struct _UMockdevIoctlBase; // NOLINT(bugprone-reserved-identifier)

namespace linux_testbed {

// Every emulated node lives here: a path no real machine has, so that a node the testbed lacks
// can never fall through to a real device.
inline constexpr const char *kNodeDirectory = "/dev/wdg-sample-test";

// One ioctl or write that reached an emulated node.
struct DeviceCall {
    std::string node;
    unsigned long request = 0; // 0 for a write
    std::vector<uint8_t> data; // the argument the caller passed in, or the bytes written
};

// Answers an ioctl: may change `data` (written back to the caller), returns the errno (0 ok).
using IoctlAnswer = std::function<int(unsigned long request, std::vector<uint8_t> &data)>;

// What a driver does with its node: ioctls, writes (the errno that refuses `data`, 0 takes it
// whole; unset takes every write), the open of a file on it (told a moment after the open)
// and its release: told by the close itself, before it returns, in this process; for a file
// of another process under this testbed (closed, or its process gone), before the next thing
// that reaches the driver and whenever the testbed's node events are read.
struct NodeDriver {
    IoctlAnswer ioctl;
    std::function<int(const std::vector<uint8_t> &data)> write;
    std::function<void()> opened;
    std::function<void()> released;
};

// A sysfs attribute's store: the errno that refuses `text`, 0 lets it reach the attribute.
using AttributeStore = std::function<int(const std::string &text)>;

class Testbed {
public:
    Testbed();
    Testbed(const Testbed &) = delete;
    Testbed &operator=(const Testbed &) = delete;
    ~Testbed();

    std::string root() const { return root_; }

    // A sysfs device /sys/devices/<name> in class <subsystem>, with attributes (name, value)
    // and udev properties (a "dev" attribute with DEVNAME gives the node its device number).
    std::string addDevice(const std::string &subsystem, const std::string &name,
                          const std::vector<std::pair<std::string, std::string>> &attributes,
                          const std::string &parent = {},
                          const std::vector<std::pair<std::string, std::string>> &properties = {});
    void setAttribute(const std::string &device, const std::string &name, const std::string &value);
    void removeAttribute(const std::string &device, const std::string &name);
    void removeDevice(const std::string &device);

    // A plain file standing for the device node: writes land in it.
    void addNode(const std::string &node);
    // A node whose ioctls go to `answer` (writes always succeed).
    void addIoctlNode(const std::string &node, IoctlAnswer answer);
    void addDriverNode(const std::string &node, NodeDriver driver);
    // Writes to the attribute go through `store` first, as the kernel's sysfs store checks
    // them; umockdev's attributes are plain files that would take anything.
    void checkWrites(const std::string &device, const std::string &name, AttributeStore store);
    void removeNode(const std::string &node);
    // Takes every permission away from `node` (a test running as root must also drop its
    // privileges, see Unprivileged).
    void denyNode(const std::string &node);
    std::string nodeContents(const std::string &node) const;

    // A file at `path` under the testbed's root (/sys/module/... : what no device owns), made
    // with its folders; `text` is its whole contents.
    void setFile(const std::string &path, const std::string &text);
    // The contents of a file under the testbed's root (e.g. a sysfs attribute written to).
    std::string fileContents(const std::string &path) const;

    // Opens and closes of the emulated nodes since the testbed was made, as "open <name>" and
    // "close <name>" (file names under kNodeDirectory), seen by inotify.
    std::vector<std::string> nodeEvents();
    // Tells the drivers of releases elsewhere that inotify has seen.
    void catchUp();

    std::vector<DeviceCall> calls() const;
    std::vector<unsigned long> requests(const std::string &node) const;
    void clearCalls();

private:
    struct Handler;

    void readNodeEvents(); // with eventsMutex_ held
    void closed(const std::string &node);
    void closedHere(Handler &handler);

    _UMockdevTestbed *testbed_; // NOLINT(bugprone-reserved-identifier)
    std::string root_;
    std::vector<std::unique_ptr<Handler>> handlers_;
    std::vector<std::string> hookedPaths_; // real paths of checked attributes and driver nodes
    mutable std::mutex mutex_;
    std::vector<DeviceCall> calls_;
    std::mutex eventsMutex_; // the inotify queue, the events read and the closes told
    int inotify_ = -1;
    std::vector<std::string> nodeEvents_;
};

// Runs the calling thread as an unprivileged user while it lives, when the test runs as root;
// umockdev's thread and the emulated drivers' sysfs stores keep the test's rights.
class Unprivileged {
public:
    Unprivileged();
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;
    ~Unprivileged();

private:
    bool dropped_ = false;
};

// True when paths under /sys and /dev reach the testbed (umockdev's preload library is active).
bool emulationActive(Testbed &testbed);

} // namespace linux_testbed
