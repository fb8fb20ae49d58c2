// The cards' device locks on their own: a key excludes every other holder of it, in this process
// or another, all or none of a card's keys are taken, a lock ends with its holder's death, and
// whatever a key holds, its file stays in the lock folder.
#include "card_lock.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tervex.h"
#include "tests/fixtures/LockHolder.h"

namespace {

namespace fs = std::filesystem;
using tervex::CardLock;

constexpr uint32_t kBusy = TERVEX_KERNEL_ERROR(EBUSY);

class CardLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "card-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = (root / "locks").string();
    }
    void TearDown() override { fs::remove_all(root); }

    std::set<std::string> entries(const fs::path &at) const {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(at)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    uint32_t take(CardLock &lock, const std::vector<std::string> &keys) {
        holder.clear();
        return lock.take(folder, keys, holder);
    }

    fs::path root;
    std::string folder;
    std::string holder;
};

TEST_F(CardLockTest, AKeyExcludesEveryOtherHolderAndACardTakesAllOrNone) {
    CardLock first;
    CardLock second;
    ASSERT_EQ(take(first, {"watchdog", "gpio line 1"}), TERVEX_OK);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(take(second, {"speaker", "gpio line 1"}), kBusy);
    EXPECT_EQ(holder, tervex::thisHolder());
    EXPECT_FALSE(second.held());
    // The refused card kept none of its keys: its speaker is free for a third.
    CardLock third;
    EXPECT_EQ(take(third, {"speaker"}), TERVEX_OK);
    third.release();

    EXPECT_EQ(take(second, {"gpio line 2"}), TERVEX_OK) << "another line of the chip is free";
    second.release();
    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_EQ(take(second, {"speaker", "gpio line 1"}), TERVEX_OK);
    EXPECT_EQ(holder, "");
}

TEST_F(CardLockTest, TheFolderIsMadeForEveryUser) {
    const mode_t umask = ::umask(022);
    CardLock lock;
    const uint32_t status = take(lock, {"watchdog"});
    ::umask(umask);
    ASSERT_EQ(status, TERVEX_OK);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 01777u) << "shared like /tmp: sticky, writable by all";
    ASSERT_EQ(::stat((fs::path(folder) / tervex::lockFileName("watchdog")).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u) << "the next holder, any user, names itself in it";
}

// However odd the key (a path through "..", a name that is all dots, control characters, a
// path longer than a file name may be), its file is one plain name right in the folder.
TEST_F(CardLockTest, EveryKeyGetsAFileInTheFolderAndNowhereElse) {
    const std::vector<std::string> keys = {"/nowhere/wdg-sample-test/watchdog0",
                                           "../../escaped",
                                           "..",
                                           ".",
                                           "",
                                           "/x/../../../../tmp/escaped",
                                           "a/b",
                                           "a_b",
                                           "line\n\t*?\"'$(x) 3",
                                           std::string(400, '/') + std::string(400, 'x'),
                                           "char 246:0"};
    std::set<std::string> names;
    for (const auto &key : keys) {
        SCOPED_TRACE(key);
        const std::string name = tervex::lockFileName(key);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name.front(), '.');
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(name.ends_with(".lock"));
        names.insert(name);
        CardLock lock;
        ASSERT_EQ(take(lock, {key}), TERVEX_OK);
    }
    EXPECT_EQ(names.size(), keys.size()) << "keys that differ in their odd characters collide";
    EXPECT_EQ(entries(root), std::set<std::string>{"locks"});
    EXPECT_EQ(entries(folder), names);
}

// The holder names itself in the file; the refused reads it as printable text only, whoever
// wrote it.
TEST_F(CardLockTest, TheHolderIsNamedAsPrintableText) {
    CardLock first;
    ASSERT_EQ(take(first, {"watchdog"}), TERVEX_OK);
    const fs::path file = fs::path(folder) / tervex::lockFileName("watchdog");
    std::string written;
    std::getline(std::ifstream(file), written);
    EXPECT_EQ(written, tervex::thisHolder());
    EXPECT_NE(written.find("(pid " + std::to_string(::getpid()) + ")"), std::string::npos);

    std::ofstream(file, std::ios::trunc) << "\x1b[2Jtool\x07 (pid 7)\nsecond line";
    CardLock second;
    EXPECT_EQ(take(second, {"watchdog"}), kBusy);
    EXPECT_EQ(holder, "[2Jtool (pid 7)");

    // A holder's normal end clears its name.
    first.release();
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(CardLockTest, ALockOfAProcessEndsWithItsDeathBySigkill) {
    const std::string at = folder;
    LockHolder child([&at] {
        static CardLock held; // the child's, until it dies
        std::string unused;
        return held.take(at, {"watchdog"}, unused) == TERVEX_OK;
    });
    CardLock lock;
    EXPECT_EQ(take(lock, {"watchdog"}), kBusy);
    EXPECT_NE(holder.find("(pid " + std::to_string(child.pid()) + ")"), std::string::npos)
        << holder;

    child.kill();
    EXPECT_EQ(take(lock, {"watchdog"}), TERVEX_OK) << "the dead holder left its lock behind";
}

// What another user may have put in place of the folder or a lock file is never followed.
TEST_F(CardLockTest, LinksAndOddFilesAreNeverFollowed) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, folder);
    CardLock lock;
    EXPECT_EQ(take(lock, {"watchdog"}), TERVEX_KERNEL_ERROR(ENOTDIR));
    EXPECT_TRUE(entries(elsewhere).empty());
    fs::remove(folder);

    fs::create_directory(folder);
    const fs::path target = root / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, fs::path(folder) / tervex::lockFileName("watchdog"));
    EXPECT_EQ(take(lock, {"watchdog"}), TERVEX_KERNEL_ERROR(ELOOP));
    EXPECT_FALSE(lock.held());
    std::string kept;
    std::getline(std::ifstream(target), kept);
    EXPECT_EQ(kept, "keep");

    ASSERT_EQ(::mkfifo((fs::path(folder) / tervex::lockFileName("speaker")).c_str(), 0666), 0);
    EXPECT_EQ(take(lock, {"speaker"}), TERVEX_KERNEL_ERROR(EINVAL));
}

// The folders above it are made as mkdir -p makes them; one that cannot be made is the
// kernel's error.
TEST_F(CardLockTest, MissingFoldersAboveAreMadeAndOneThatCannotBeIsTheKernelsError) {
    folder = (root / "run" / "lock" / "locks").string() + "/";
    CardLock lock;
    const mode_t umask = ::umask(022);
    const uint32_t status = take(lock, {"watchdog"});
    ::umask(umask);
    ASSERT_EQ(status, TERVEX_OK);
    struct stat info {};
    ASSERT_EQ(::stat((root / "run" / "lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((root / "run" / "lock" / "locks").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 01777u);
    lock.release();

    std::ofstream(root / "file") << "not a folder";
    folder = (root / "file" / "locks").string();
    EXPECT_EQ(take(lock, {"watchdog"}), TERVEX_KERNEL_ERROR(ENOTDIR));
    EXPECT_EQ(take(lock, {}), TERVEX_OK) << "a card without devices needs no folder";
}

} // namespace
