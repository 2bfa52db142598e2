// A store file that is not a regular file (a FIFO, a device, a directory) counts as absent:
// the call returns at once and the other copies serve.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "store/tests/store_fixture.h"

namespace risk::testing {
namespace {

using OddFileTest = StoreFixture;

// Far beyond a store read, which takes milliseconds; a read that waits on a FIFO never ends.
constexpr auto kPatience = std::chrono::seconds(5);

// Opens the FIFO for writing and closes it until the reader is gone: a reader blocked in its
// open is then let go, so a failing test still ends.
void releaseReaders(const std::string& fifo, std::future<void>& done) {
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
}

TEST_F(OddFileTest, IsReadAsAbsentWithoutWaiting) {
  const struct {
    const char* name;
    void (*make)(const std::string& path);
  } cases[] = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"deviceOfEndlessZeros",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
      {"directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(directory_ + "/cache");
    std::filesystem::remove_all(directory_ + "/databases");
    host_.clearAll();
    LocalStore().putEntry("n", "v");
    const std::string odd = filePath(0);
    std::filesystem::remove(odd);
    c.make(odd);

    std::string value;
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    const auto start = std::chrono::steady_clock::now();
    std::thread reader([&] {
      value = LocalStore().getEntry("n");
      finished.set_value();
    });
    const bool inTime = done.wait_for(kPatience) == std::future_status::ready;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    releaseReaders(odd, done);
    reader.join();
    EXPECT_TRUE(inTime) << "the read waited on the odd file";
    EXPECT_EQ(value, "v") << "the other four copies serve";
    RecordProperty(std::string(c.name) + "ReadMicroseconds",
                   std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));

    // The next write replaces what can be replaced; a directory stays, and that copy is skipped.
    LocalStore().putEntry("n", "w");
    EXPECT_EQ(LocalStore().getEntry("n"), "w");
    const bool replaceable = std::string(c.name) != "directory";
    EXPECT_EQ(std::filesystem::is_regular_file(std::filesystem::symlink_status(odd)), replaceable);
    EXPECT_EQ(document(1), (json::Value{{kPackage, {{"n", "w"}}}}));
  }
}

}  // namespace
}  // namespace risk::testing
