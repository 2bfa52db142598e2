#pragma once
// File input and output of the store: bounded reads, parent directories, atomic replacement.
#include <cstddef>
#include <string>

#include "common/types.h"

namespace risk {

// Reads in 1024-byte chunks until end of file or until `limit` bytes or more are held.
// A file that cannot be opened, or anything but a regular file (a FIFO, a device, a
// directory), reads as empty; the open never waits.
ByteString readFileBounded(const std::string& path, size_t limit);

// Creates (mode 0755) every directory `base`/<part of `relativePath` before each "/">.
// Existing directories are fine; false when one could not be made.
bool createDirectoriesAlong(const std::string& base, const std::string& relativePath);

// Writes `content` to a new file beside `path`, forces it to storage, renames it over `path`
// and forces the directory to storage, so a reader (or a process killed or a device losing
// power half-way) sees either the old file or the new one, and the new one once this returned
// true. The first replacement of a path in a process also removes what killed writers left
// beside it.
bool replaceFileAtomically(const std::string& path, const ByteString& content);

// A change to the file system that the file layer is about to make.
struct FileStep {
  enum Kind { kCreate, kWrite, kSync, kRename, kRemove, kSyncDirectory };
  Kind kind;
  const std::string& path;        // the file; the directory, ending in "/", for kSyncDirectory
  const std::string* newPath;     // kRename: the name it gets
  const ByteString* content;      // kWrite: all the bytes the file is given
};

// Shown every change before it is made, for tests that model what survives a power loss.
class FileStepObserver {
 public:
  virtual ~FileStepObserver() = default;
  // False: the change is not made and fails, as if the power had gone.
  virtual bool beforeStep(const FileStep& step) = 0;
};

// C++ tests only: `observer` sees every later change of the file layer; null removes it.
// `observer` must outlive its use.
void observeFileStepsForTesting(FileStepObserver* observer);

}  // namespace risk
