/*
 * Gives each test a store of its own and direct access to its single copies. SetUp points the
 * store's site and host bridge at members of the fixture, so a LocalStore used in a test works on
 * the temporary directory and the fake host. The helpers go past LocalStore to one file or one
 * host store, which lets a test plant or inspect one copy without the others having a say.
 */
#pragma once
// A store site in a fresh temporary directory, with the fake host bridge installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "store/host_store_codec.h"
#include "store/local_store.h"
#include "store/store_file.h"
#include "store/store_site.h"
#include "testing/fake_host.h"

namespace risk::testing {

inline std::string makeTemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the directory would land in the file system's root.
  // mkdtemp then fills in the X characters in place.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/store-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A file that cannot be opened reads as empty.
inline ByteString readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::string& path, const ByteString& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary, so the file is flushed and closed when the statement ends.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class StoreFixture : public ::testing::Test {
 protected:
  static constexpr const char* kPackage = "com.example.app";

  void SetUp() override {
    directory_ = makeTemporaryDirectory();
    // After a failure here gtest skips the test body but still runs TearDown.
    ASSERT_FALSE(directory_.empty());
    site_ = {kPackage, directory_};
    substituteStoreSiteForTesting(&site_);
    installHostBridge(&host_);
  }

  void TearDown() override {
    // The bridge and the site are pointers to members, so both are withdrawn before the fixture is
    // destroyed.
    installHostBridge(nullptr);
    substituteStoreSiteForTesting(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  // The store's file descriptors, as its constructor makes them.
  const StoreFile& storeFile(size_t which) { return descriptors_.files().at(which); }
  std::string filePath(size_t which) { return directory_ + "/" + storeFile(which).path; }
  json::Value document(size_t which) { return loadStoreDocument(directory_, storeFile(which)); }
  void saveDocument(size_t which, const json::Value& value) {
    // ASSERT_TRUE leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(saveStoreDocument(directory_, storeFile(which), value));
  }
  // Writes `value` for `name` of our package as the only content of file `which`.
  void putFileEntry(size_t which, const std::string& name, const std::string& value) {
    saveDocument(which, json::Value{{kPackage, {{name, value}}}});
  }

  void putHostEntry(HostStore store, const std::string& name, const std::string& value) {
    // Name and value are both encoded for the given store, so an entry cannot be copied to another
    // store as it is.
    host_.set(store, encodeHostEntryName(store, kPackage, name), encodeHostValue(store, value));
  }
  std::string hostEntry(HostStore store, const std::string& name) {
    const auto entries = host_.contents(store);
    const auto found = entries.find(encodeHostEntryName(store, kPackage, name));
    return found == entries.end() ? std::string() : decodeHostValue(store, found->second);
  }

  std::string directory_;
  StoreSite site_;
  FakeHost host_;
  LocalStore descriptors_;  // only for its file descriptors
};

constexpr HostStore kAllHostStores[] = {HostStore::A, HostStore::B, HostStore::C};

}  // namespace risk::testing
