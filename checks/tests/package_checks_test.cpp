/*
 * Gives the package header check and the removability check files in temporary directories and
 * reads the reported events back from an EventRecorder. Header cases vary the first bytes of the
 * file; removability cases vary mode and owner of the directory and the file, and are skipped
 * without root, since they change owners and act as another user. Each table case has its own
 * directory and recorder, made before the check is called, so no event carries over to the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "checks/package_checks.h"
#include "checks/tests/check_fixtures.h"
#include "events/risk_event.h"

namespace risk {
namespace {

using testing::EventRecorder;
using testing::TempDirectory;

// The length is given because the literal holds zero bytes: built from the pointer alone, the
// string would stop after 5 of its 10 bytes.
const std::string kZipStart("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);

TEST(PackageHeader, ReportsAFileThatDoesNotStartAsAZip) {
  // The finding quotes at most the first four bytes in hex: "MZ" in front of the zip start gives
  // 4d5a504b, and a two-byte file just 504b. The literal "\x7f" is split from "ELF" because E
  // would be read as another hex digit.
  struct Case {
    const char* name;
    std::string content;
    const char* text;  // null: no finding
  } cases[] = {
      {"a zip", kZipStart + "rest of the archive", nullptr},
      {"bytes in front of a zip", "\x7f" "ELF\x02\x01" + kZipStart, "starts with 7f454c46, not a zip header"},
      {"a zip header further in", "MZ" + kZipStart, "starts with 4d5a504b, not a zip header"},
      {"shorter than a header", "PK", "starts with 504b, not a zip header"},
      {"empty", "", "is empty, not a zip archive"},
  };
  for (const Case& c : cases) {
    TempDirectory directory;
    const std::string path = directory.write("base.apk", c.content);
    EventRecorder recorder;
    checkPackageHeaderOf(path);
    const auto events = recorder.ofType(EVENT_PACKAGE);
    if (c.text == nullptr) {
      EXPECT_TRUE(events.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].code, 0u);
    EXPECT_EQ(events[0].text, "package file " + path + " " + c.text) << c.name;
  }
}

// A file that cannot be read counts as fine; a FIFO must not hold the creating thread.
TEST(PackageHeader, FilesThatCannotBeReadAreFine) {
  TempDirectory directory;
  // Nothing opens the FIFO for writing, so a blocking open for reading would hang the test here
  // rather than fail it.
  ASSERT_EQ(::mkfifo((directory.path() + "/fifo.apk").c_str(), 0600), 0);
  std::filesystem::create_directories(directory.path() + "/dir.apk");
  EventRecorder recorder;
  for (const std::string name : {"missing.apk", "fifo.apk", "dir.apk"}) checkPackageHeaderOf(directory.path() + "/" + name);
  checkPackageHeaderOf("");
  EXPECT_TRUE(recorder.ofType(EVENT_PACKAGE).empty());
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entriesOf(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// As root every package file in a writable directory could be deleted: reported, and the file
// and its directory are left as they were.
TEST(PackageRemovability, ReportsAFileThisProcessCouldDeleteAndLeavesItAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TempDirectory directory;
  const std::string content = kZipStart + std::string("\0\xff archive body", 15);
  // Made read-only next: unlink looks at the directory's permissions, not at the file's mode, so
  // the finding is still due.
  const std::string path = directory.write("app/base.apk", content);
  ::chmod(path.c_str(), 0444);
  const auto before = entriesOf(directory.path() + "/app");
  struct stat statusBefore {};
  ASSERT_EQ(::stat(path.c_str(), &statusBefore), 0);

  EventRecorder recorder;
  checkPackageRemovabilityOf(path);
  checkPackageRemovabilityOf(directory.path() + "/app/missing.apk");
  checkPackageRemovabilityOf("");

  const auto events = recorder.ofType(EVENT_CONTAINER);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 9u);
  EXPECT_EQ(events[0].text, "package file " + path + " can be deleted by this process");
  EXPECT_EQ(contentOf(path), content);
  EXPECT_EQ(entriesOf(directory.path() + "/app"), before);
  struct stat statusAfter {};
  ASSERT_EQ(::stat(path.c_str(), &statusAfter), 0);
  // A copy put back under the same name would pass the content and listing checks but normally
  // have another inode number.
  EXPECT_EQ(statusAfter.st_ino, statusBefore.st_ino);
  EXPECT_EQ(statusAfter.st_mode, statusBefore.st_mode);
}

// The kernel's unlink rule for an unprivileged user: write and search permission on the
// directory, and in a sticky directory ownership of the file or of the directory.
TEST(PackageRemovability, FollowsTheUnlinkRuleForAnUnprivilegedUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // Mode 0766 gives other users read and write but no search, so nothing in the directory can be
  // reached. The last case passes on both counts: the owner's rwx in 01755 allows the change, and
  // the sticky rule excepts the directory's owner, although the file belongs to another user.
  struct Case {
    const char* name;
    mode_t directoryMode;
    bool directoryOwned;  // by the unprivileged user
    bool fileOwned;
    bool deletable;
  } cases[] = {
      {"directory read-only to the user", 0755, false, true, false},
      {"directory writable, no search", 0766, false, false, false},
      {"directory writable", 0777, false, false, true},
      {"sticky, another's file", 01777, false, false, false},
      {"sticky, own file", 01777, false, true, true},
      {"sticky, own directory", 01755, true, false, true},
  };
  for (const Case& c : cases) {
    // Opened to other users, so that the app directory's mode and owner decide the outcome, not
    // its parent.
    TempDirectory root;
    ::chmod(root.path().c_str(), 0755);
    const std::string directory = root.path() + "/app";
    const std::string path = root.write("app/base.apk", kZipStart);
    ::chmod(directory.c_str(), c.directoryMode);  // after the write, which needs the directory
    if (c.directoryOwned) {
      ASSERT_EQ(::chown(directory.c_str(), testing::kNobody, testing::kNobody), 0);
    }
    if (c.fileOwned) {
      ASSERT_EQ(::chown(path.c_str(), testing::kNobody, testing::kNobody), 0);
    }

    const int reported = testing::runAsNobody([&] {
      EventRecorder recorder;
      checkPackageRemovabilityOf(path);
      return static_cast<int>(recorder.ofType(EVENT_CONTAINER).size());
    });
    EXPECT_EQ(reported, c.deletable ? 1 : 0) << c.name;
    EXPECT_EQ(contentOf(path), kZipStart) << c.name;
  }
}

}  // namespace
}  // namespace risk
