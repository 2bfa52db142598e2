// The token and its time written as one change survive a power loss at any step of the file
// layer as the old pair or the new one, and the new one once the write returned.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "store/tests/power_loss.h"
#include "store/tests/store_fixture.h"

namespace risk::testing {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Pair = std::pair<std::string, std::string>;

const Entries kOldPair = {{"app:token", "T-old"}, {"app:time", "1000"}};
const Entries kNewPair = {{"app:token", "T-new"}, {"app:time", "2000"}};
const Pair kOld{"T-old", "1000"};
const Pair kNew{"T-new", "2000"};
const Pair kNewTokenOldTime{"T-new", "1000"};  // expires sooner than it should: safe

class PowerLossTest : public StoreFixture {
 protected:
  Pair filePair(size_t file) {
    const json::Value doc = document(file);
    const auto package = doc.find(kPackage);
    if (package == doc.end()) return {};
    return {package->value("app:token", ""), package->value("app:time", "")};
  }
  std::vector<std::string> storeDirectories() {
    return {directory_ + "/cache", directory_ + "/databases"};
  }
};

TEST_F(PowerLossTest, EachFileHoldsTheOldPairOrTheNewOne) {
  int step = 0;
  for (bool finished = false; !finished; ++step) {
    SCOPED_TRACE("power lost before step " + std::to_string(step));
    for (const std::string& directory : storeDirectories()) std::filesystem::remove_all(directory);
    host_.clearAll();
    LocalStore().putEntries(kOldPair);
    {
      PowerLoss power(storeDirectories());
      power.failAtStep(step);
      LocalStore().putEntries(kNewPair);
      finished = !power.failed();
      power.restoreDurableImage();
    }
    // The host's copies play no part: the files alone must hold a whole pair.
    host_.clearAll();
    for (size_t file = 0; file < 2; ++file) {
      const Pair pair = filePair(file);
      if (finished) {
        EXPECT_EQ(pair, kNew) << "written and acknowledged, then lost: " << filePath(file);
      } else {
        EXPECT_TRUE(pair == kOld || pair == kNew)
            << filePath(file) << " holds " << pair.first << ", " << pair.second;
      }
    }
    LocalStore restarted;
    const Pair read{restarted.getEntry("app:token"), restarted.getEntry("app:time")};
    EXPECT_TRUE(read == kOld || read == kNew || read == kNewTokenOldTime)
        << read.first << ", " << read.second;
    if (::testing::Test::HasFailure()) break;
  }
  // Create, write, sync, rename and directory sync for each of the two files at the least.
  EXPECT_GE(step, 10);
  RecordProperty("steps", step);
}

}  // namespace
}  // namespace risk::testing
