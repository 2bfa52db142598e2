#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>

#include "platform/syscall.h"

namespace risk {
namespace {

class SyscallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "syscall-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/data.txt";
    std::ofstream(file_) << "first line\nsecond line\n";
    link_ = dir_ + "/link";
    ASSERT_EQ(::symlink(file_.c_str(), link_.c_str()), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_, file_, link_;
};

TEST_F(SyscallTest, FileReadingMatchesTheCLibrary) {
  const int fd = sys::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char buffer[64] = {};
  EXPECT_EQ(sys::read(fd, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "first");
  EXPECT_EQ(sys::lseek(fd, 0, SEEK_END), 23);
  EXPECT_EQ(sys::pread(fd, buffer, 6, 11), 6);
  EXPECT_EQ(std::string(buffer, 6), "second");
  EXPECT_EQ(sys::fcntl(fd, F_GETFD), FD_CLOEXEC);
  EXPECT_EQ(sys::close(fd), 0);
  const int dirFd = sys::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dirFd, 0);
  const int relative = sys::openat(dirFd, "data.txt", O_RDONLY);
  EXPECT_GE(relative, 0);
  EXPECT_EQ(sys::read(relative, buffer, sizeof buffer), 23);
  sys::close(relative);
  sys::close(dirFd);
}

TEST_F(SyscallTest, WritesReachThePipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(sys::write(ends[1], "abc", 3), 3);
  char buffer[4] = {};
  EXPECT_EQ(::read(ends[0], buffer, 3), 3);
  EXPECT_STREQ(buffer, "abc");
  ::close(ends[0]);
  ::close(ends[1]);
}

constexpr pid_t kNoProcess = 0x7ffffff0;

// ESRCH on a kernel; user-mode emulators that lack ptrace say ENOSYS to both.
int cLibraryPtraceError() {
  errno = 0;
  ::ptrace(PTRACE_PEEKDATA, kNoProcess, nullptr, nullptr);
  return errno;
}

TEST_F(SyscallTest, FailuresSetErrnoLikeTheCLibrary) {
  struct stat status {};
  char buffer[8];
  const std::string missing = dir_ + "/missing";
  struct Case {
    const char* what;
    std::function<long()> call;
    int error;
  } cases[] = {
      {"open missing", [&] { return long{sys::open(missing.c_str(), O_RDONLY)}; }, ENOENT},
      {"read bad fd", [&] { return long{sys::read(-1, buffer, sizeof buffer)}; }, EBADF},
      {"close bad fd", [&] { return long{sys::close(-1)}; }, EBADF},
      {"stat missing", [&] { return long{sys::stat("/nonexistent/x", &status)}; }, ENOENT},
      {"fstat bad fd", [&] { return long{sys::fstat(-1, &status)}; }, EBADF},
      {"readlink of a file", [&] { return long{sys::readlink(file_.c_str(), buffer, sizeof buffer)}; }, EINVAL},
      {"access missing", [&] { return long{sys::access(missing.c_str(), F_OK)}; }, ENOENT},
      {"file as directory", [&] { return long{sys::open(file_.c_str(), O_RDONLY | O_DIRECTORY)}; }, ENOTDIR},
      {"ptrace of no process", [&] { return sys::ptrace(PTRACE_PEEKDATA, kNoProcess, nullptr, nullptr); },
       cLibraryPtraceError()},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
  }
}

TEST_F(SyscallTest, StatFormsAgreeWithTheCLibrary) {
  struct stat expected {};
  ASSERT_EQ(::stat(file_.c_str(), &expected), 0);
  struct stat viaStat {}, viaLstat {}, viaFstat {}, ofLink {};
  EXPECT_EQ(sys::stat(link_.c_str(), &viaStat), 0);  // follows the link
  EXPECT_EQ(sys::lstat(link_.c_str(), &ofLink), 0);
  EXPECT_EQ(sys::lstat(file_.c_str(), &viaLstat), 0);
  const int fd = sys::open(file_.c_str(), O_RDONLY);
  EXPECT_EQ(sys::fstat(fd, &viaFstat), 0);
  sys::close(fd);
  for (const struct stat* status : {&viaStat, &viaLstat, &viaFstat}) {
    EXPECT_EQ(status->st_ino, expected.st_ino);
    EXPECT_EQ(status->st_size, expected.st_size);
    EXPECT_EQ(status->st_mode, expected.st_mode);
    EXPECT_EQ(status->st_mtim.tv_sec, expected.st_mtim.tv_sec);
  }
  EXPECT_TRUE(S_ISLNK(ofLink.st_mode));
  EXPECT_EQ(sys::access(file_.c_str(), R_OK), 0);
}

TEST_F(SyscallTest, ReadlinkGivesTheTargetWithoutTerminator) {
  char buffer[512];
  std::memset(buffer, 'x', sizeof buffer);
  const ssize_t length = sys::readlink(link_.c_str(), buffer, sizeof buffer);
  ASSERT_EQ(length, static_cast<ssize_t>(file_.size()));
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), file_);
  EXPECT_EQ(buffer[length], 'x');
  const ssize_t self = sys::readlink("/proc/self/exe", buffer, sizeof buffer);
  EXPECT_GT(self, 0);
}

TEST_F(SyscallTest, KernelIdentificationAndIds) {
  utsname expected {}, actual {};
  ASSERT_EQ(::uname(&expected), 0);
  ASSERT_EQ(sys::uname(&actual), 0);
  EXPECT_STREQ(actual.sysname, expected.sysname);
  EXPECT_STREQ(actual.release, expected.release);
  EXPECT_STREQ(actual.version, expected.version);
  EXPECT_STREQ(actual.machine, expected.machine);
  EXPECT_EQ(sys::getpid(), ::getpid());
  EXPECT_EQ(sys::gettid(), static_cast<pid_t>(::syscall(SYS_gettid)));
}

// linux_dirent64 layout: inode, offset, record length, type, name.
struct DirentHeader {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

TEST_F(SyscallTest, Getdents64ListsTheDirectory) {
  std::ofstream(dir_ + "/second.ttf") << "x";
  std::filesystem::create_directory(dir_ + "/sub");
  const int fd = sys::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::set<std::string> names;
  std::set<std::string> directories;
  alignas(8) char buffer[256];  // small: the listing takes several calls
  long count;
  while ((count = sys::getdents64(fd, buffer, sizeof buffer)) > 0) {
    for (long offset = 0; offset < count;) {
      const auto* entry = reinterpret_cast<const DirentHeader*>(buffer + offset);
      names.insert(entry->name);
      if (entry->type == DT_DIR) directories.insert(entry->name);
      offset += entry->length;
    }
  }
  EXPECT_EQ(count, 0);
  sys::close(fd);
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "data.txt", "link", "second.ttf", "sub"}));
  EXPECT_EQ(directories, (std::set<std::string>{".", "..", "sub"}));
}

// Under a fixture root a path the fixture holds is read there; any other path, and every relative
// path, is the real one.
TEST_F(SyscallTest, FixtureRootHoldsWhatItHasAndLeavesTheRestReal) {
  std::filesystem::create_directories(dir_ + "/system/bin");
  std::ofstream(dir_ + "/system/bin/su") << "fixture";
  std::filesystem::create_directories(dir_ + "/proc");  // holds no "self": it stays real
  ::setenv("RISK_FS_ROOT", dir_.c_str(), 1);
  struct stat status {};
  EXPECT_EQ(sys::access("/system/bin/su", F_OK), 0);
  EXPECT_EQ(sys::stat("/system/bin/su", &status), 0);
  EXPECT_EQ(status.st_size, 7);
  const int fixture = sys::open("/system/bin/su", O_RDONLY | O_CLOEXEC);
  char buffer[16] = {};
  EXPECT_EQ(sys::read(fixture, buffer, sizeof buffer), 7);
  sys::close(fixture);
  EXPECT_EQ(sys::access("/system/xbin/su", F_OK), -1) << "absent from the fixture and from the machine";
  const int real = sys::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(real, 0) << "the process's own entries stay real";
  sys::close(real);
  char target[256] = {};
  EXPECT_GT(sys::readlink("/proc/self/exe", target, sizeof target - 1), 0);
  ::unsetenv("RISK_FS_ROOT");
  EXPECT_EQ(sys::access("/system/bin/su", F_OK), -1) << "without the root the fixture is gone";
}

}  // namespace
}  // namespace risk
