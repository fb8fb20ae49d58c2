#include "card_lock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card_status.h"

namespace tervex {
namespace {

constexpr std::size_t kReadableLength = 64;
constexpr std::size_t kHolderLength = 200;
// Lock files are read and written by every user: whoever holds the lock names itself in it.
constexpr mode_t kFileMode = 0666;
// The folder as /tmp is: everyone makes files in it, nobody removes another's.
constexpr mode_t kFolderMode = 01777;

uint32_t kernelError(int error) {
    return TERVEX_KERNEL_ERROR(static_cast<uint32_t>(error));
}

// FNV-1a, 64 bits: the same name for the same key in every build and every process.
uint64_t keyHash(std::string_view key) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

bool plainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// Makes the folders above `path` that are missing, as mkdir -p does (a machine without
// /run/lock, such as a bare initramfs); errno on failure.
int makeParents(const std::string &path) {
    for (auto slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

// Makes `folder` as every user needs it: 0 once made, EEXIST where it was there, else errno.
int makeFolder(const std::string &folder) {
    if (::mkdir(folder.c_str(), kFolderMode) != 0) {
        if (errno != ENOENT) {
            return errno;
        }
        if (const int error = makeParents(folder); error != 0) {
            return error;
        }
        if (::mkdir(folder.c_str(), kFolderMode) != 0) {
            return errno;
        }
    }
    // The umask took bits away that every user needs.
    return ::chmod(folder.c_str(), kFolderMode) == 0 ? 0 : errno;
}

// The folder, made if it is missing. One that others may write to must be sticky, or any user
// could take another's lock file away and with it the lock.
uint32_t openFolder(std::string folder, UniqueFd &directory) {
    while (folder.size() > 1 && folder.ends_with('/')) {
        folder.pop_back();
    }
    if (const int error = makeFolder(folder); error != 0 && error != EEXIST) {
        return kernelError(error);
    }
    directory.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory.valid()) {
        return kernelError(errno == ELOOP ? ENOTDIR : errno);
    }
    struct stat info {};
    if (::fstat(directory.get(), &info) != 0) {
        return kernelError(errno);
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0 &&
        info.st_uid != ::geteuid()) {
        return kernelError(EPERM);
    }
    return Ok;
}

// The lock file `name` in `directory`, made if it is missing: never followed through a link,
// never anything but a regular file. Opening an existing file without O_CREAT also works where
// the kernel protects files of other users in sticky folders (fs.protected_regular).
uint32_t openLockFile(int directory, const std::string &name, UniqueFd &file, bool &writable) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (int attempt = 0; attempt < 3; ++attempt) {
        writable = true;
        file.reset(::openat(directory, name.c_str(), O_RDWR | kFlags));
        if (!file.valid() && errno == EACCES) {
            // Made by a user who kept it to themselves: it still locks, it names no holder.
            writable = false;
            file.reset(::openat(directory, name.c_str(), O_RDONLY | kFlags));
        }
        if (!file.valid() && errno == ENOENT) {
            file.reset(
                ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, kFileMode));
            if (!file.valid() && errno == EEXIST) {
                continue; // made by another process just now
            }
            if (file.valid()) {
                ::fchmod(file.get(), kFileMode);
            }
        }
        if (!file.valid()) {
            return kernelError(errno);
        }
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) {
            return kernelError(errno);
        }
        if (!S_ISREG(info.st_mode)) {
            file.reset();
            return kernelError(EINVAL);
        }
        return Ok;
    }
    return kernelError(EEXIST);
}

// What the holder wrote in its file, printable characters only; another user may have written
// anything there. A holder that has just taken the lock names itself a moment later.
std::string holderOf(int file) {
    std::array<char, kHolderLength> buffer{};
    ssize_t count = 0;
    for (int attempt = 0; attempt < 10 && count <= 0; ++attempt) {
        if (attempt > 0) {
            ::usleep(2000);
        }
        count = ::pread(file, buffer.data(), buffer.size(), 0);
    }
    std::string holder;
    for (ssize_t i = 0; i < count; ++i) {
        const char c = buffer[static_cast<std::size_t>(i)];
        if (c == '\n') {
            break;
        }
        if (c >= ' ' && c <= '~') {
            holder += c;
        }
    }
    return holder.empty() ? "another process" : holder;
}

void nameHolder(int file, const std::string &holder) {
    const std::string line = holder + "\n";
    if (::ftruncate(file, 0) == 0) {
        // The name is for messages only; a file that takes none still locks.
        [[maybe_unused]] const ssize_t written = ::pwrite(file, line.data(), line.size(), 0);
    }
}

} // namespace

std::string lockFileName(const std::string &key) {
    std::string name;
    for (const char c : key) {
        if (name.size() == kReadableLength) {
            break;
        }
        const bool keep = plainCharacter(c) && !(name.empty() && c == '.');
        name += keep ? c : '_';
    }
    std::array<char, 17> hash{};
    std::snprintf(hash.data(), hash.size(), "%016llx",
                  static_cast<unsigned long long>(keyHash(key)));
    return name + "-" + hash.data() + ".lock";
}

std::string thisHolder() {
    return std::string(program_invocation_short_name) + " (pid " + std::to_string(::getpid()) + ")";
}

uint32_t CardLock::take(const std::string &folder, std::vector<std::string> keys,
                        std::string &holder) {
    if (held() || keys.empty()) {
        return Ok;
    }
    UniqueFd directory;
    if (const uint32_t status = openFolder(folder, directory); status != Ok) {
        return status;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<UniqueFd> taken;
    std::vector<bool> writable;
    for (const auto &key : keys) {
        UniqueFd file;
        bool canWrite = false;
        if (const uint32_t status =
                openLockFile(directory.get(), lockFileName(key), file, canWrite);
            status != Ok) {
            return status;
        }
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                holder = holderOf(file.get());
                return kernelError(EBUSY);
            }
            return kernelError(errno);
        }
        taken.push_back(std::move(file));
        writable.push_back(canWrite);
    }
    const std::string self = thisHolder();
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (writable[i]) {
            nameHolder(taken[i].get(), self);
        }
    }
    files_ = std::move(taken);
    writable_ = std::move(writable);
    return Ok;
}

void CardLock::release() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (writable_[i]) {
            // A holder killed before this leaves its name until the next holder writes its own.
            [[maybe_unused]] const int cleared = ::ftruncate(files_[i].get(), 0);
        }
    }
    files_.clear();
    writable_.clear();
}

} // namespace tervex
