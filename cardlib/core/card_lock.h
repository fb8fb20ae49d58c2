// A card's hold on its devices, shared by every process and every user of the machine: one lock
// file per device in a lock folder, held with flock(2), so that the lock ends with its holder
// however that ends (SIGKILL included) and no stale lock is left behind. Each file names its
// holder (program and pid) for the process it refuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "unique_fd.h"

namespace tervex {

// The lock folder unless TERVEX_LOCK_DIR names another: /run/lock is the machine's folder for
// device locks, shared by every user and emptied at boot.
inline constexpr const char *kDefaultLockFolder = "/run/lock/wdg-sample";

// The lock file's name for a device key: the key's letters, digits, '.', '-' and '_' (others
// become '_', at most 64 of them) and a hash of the whole key. It holds no '/', is never "." or
// "..", and two keys that differ get files that differ but for a hash collision.
std::string lockFileName(const std::string &key);

// "wdg-check (pid 1234)": how this process names itself in its lock files.
std::string thisHolder();

class CardLock {
public:
    // Takes every one of `keys` in `folder` (made if it is missing) without waiting, all or
    // none. Ok, or TERVEX_KERNEL_ERROR(EBUSY) with `holder` naming the process that holds one
    // of them, or the kernel error that kept the folder or a file from being used.
    uint32_t take(const std::string &folder, std::vector<std::string> keys, std::string &holder);
    // Lets go of every key, clearing the holder's name from the files first.
    void release();
    bool held() const { return !files_.empty(); }

private:
    std::vector<UniqueFd> files_;
    std::vector<bool> writable_; // the file at the same place takes the holder's name
};

} // namespace tervex
