#pragma once
// Direct kernel calls that bypass the C library, so that replaced C library functions do not
// see them. Each returns -1 and sets errno on failure, like the C library.
//
// Paths: under a fixture root (platform::fixtureRoot(), tests only) an absolute path that the
// fixture holds is used there, and every other path is the real one. So a fixture can stand in
// for /system, /sbin or /data while the process's own /proc entries stay real. Callers pass the
// device's paths as they stand.
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>

#include <cstddef>
#include <string>

namespace risk::sys {

// The path the calls below use for `path` (the fixture's copy, when there is one), so that a
// caller can ask the C library about the same file.
std::string pathUsed(const char* path);

// The architecture's system-call instruction; returns the kernel's raw result (-errno on error).
long rawSyscall(long number, long a0, long a1, long a2, long a3, long a4, long a5);

int open(const char* path, int flags, mode_t mode = 0);
int openat(int directory, const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t write(int fd, const void* buffer, size_t count);
off_t lseek(int fd, off_t offset, int whence);
int close(int fd);
int fcntl(int fd, int command, long argument = 0);
int stat(const char* path, struct stat* result);
int lstat(const char* path, struct stat* result);
int fstat(int fd, struct stat* result);
ssize_t readlink(const char* path, char* buffer, size_t size);
int access(const char* path, int mode);
int uname(struct utsname* result);
// Fills `buffer` with linux_dirent64 records; 0 at the end of the directory.
long getdents64(int fd, void* buffer, size_t size);
// The kernel's ptrace: PEEK requests store the word at `data` instead of returning it.
long ptrace(long request, pid_t pid, void* address, void* data);
pid_t getpid();
pid_t gettid();

}  // namespace risk::sys
