#pragma once
// A model of what a device keeps when its power fails, in the manner of SQLite's crash tests.
// It follows every change of the store's file layer; from a chosen step on the power is off
// (that change and all later ones fail), and `restoreDurableImage` puts on disk only what had
// been made durable: a file's data once it was synced, a directory entry (creation, rename,
// removal) once its directory was synced.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/file_io.h"
#include "store/tests/store_fixture.h"

namespace risk::testing {

class PowerLoss : public FileStepObserver {
 public:
  // Takes the regular files now under `directories` (full paths) as durable.
  explicit PowerLoss(const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
      std::filesystem::create_directories(directory);
      for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        const size_t inode = newInode(readWholeFile(entry.path().string()));
        inodes_[inode].durable = inodes_[inode].current;
        names_[entry.path().string()] = durableNames_[entry.path().string()] = inode;
      }
    }
    observeFileStepsForTesting(this);
  }
  ~PowerLoss() override { observeFileStepsForTesting(nullptr); }
  PowerLoss(const PowerLoss&) = delete;
  PowerLoss& operator=(const PowerLoss&) = delete;

  // The power goes before step `step` (0 is the first); negative: it stays on.
  void failAtStep(int step) { failAt_ = step; }
  bool failed() const { return off_; }
  int steps() const { return steps_; }

  bool beforeStep(const FileStep& step) override {
    if (off_ || steps_ == failAt_) {
      off_ = true;
      return false;
    }
    ++steps_;
    apply(step);
    return true;
  }

  // Replaces the files of the directories with their durable image.
  void restoreDurableImage() {
    observeFileStepsForTesting(nullptr);
    for (const auto& [name, inode] : names_) std::filesystem::remove(name);
    for (const auto& [name, inode] : durableNames_) {
      std::filesystem::remove(name);
      writeWholeFile(name, inodes_[inode].durable);
    }
  }

 private:
  struct Inode {
    ByteString current;
    ByteString durable;
  };

  size_t newInode(ByteString content) {
    inodes_.push_back({std::move(content), {}});
    return inodes_.size() - 1;
  }

  void apply(const FileStep& step) {
    switch (step.kind) {
      case FileStep::kCreate:
        names_[step.path] = newInode({});
        break;
      case FileStep::kWrite:
        inodes_[names_.at(step.path)].current = *step.content;
        break;
      case FileStep::kSync:
        inodes_[names_.at(step.path)].durable = inodes_[names_.at(step.path)].current;
        break;
      case FileStep::kRename:
        names_[*step.newPath] = names_.at(step.path);
        names_.erase(step.path);
        break;
      case FileStep::kRemove:
        names_.erase(step.path);
        break;
      case FileStep::kSyncDirectory:
        syncDirectory(step.path);
        break;
    }
  }

  static bool inDirectory(const std::string& name, const std::string& directory) {
    return name.compare(0, directory.size(), directory) == 0 &&
           name.find('/', directory.size()) == std::string::npos;
  }

  void syncDirectory(const std::string& directory) {
    for (auto it = durableNames_.begin(); it != durableNames_.end();) {
      it = inDirectory(it->first, directory) ? durableNames_.erase(it) : std::next(it);
    }
    for (const auto& [name, inode] : names_) {
      if (inDirectory(name, directory)) durableNames_[name] = inode;
    }
  }

  std::vector<Inode> inodes_;
  std::map<std::string, size_t> names_;         // as the running process sees them
  std::map<std::string, size_t> durableNames_;  // as a restart after power loss sees them
  int failAt_ = -1;
  int steps_ = 0;
  bool off_ = false;
};

}  // namespace risk::testing
