#include "platform/properties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace risk::platform {
namespace {

class PropertiesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "props_" + std::to_string(::getpid()) + ".txt";
    ::setenv("RISK_SYSTEM_PROPERTIES", path_.c_str(), 1);
  }
  void TearDown() override {
    std::remove(path_.c_str());
    ::unsetenv("RISK_SYSTEM_PROPERTIES");
  }
  void write(const std::string& text) {
    std::ofstream(path_, std::ios::trunc) << text;
  }
  std::string path_;
};

TEST_F(PropertiesFile, ReadsValuesAndFollowsFileChanges) {
  write("ro.product.model=Pixel\n# comment\nro.empty=\nbroken line\n=novalue\n");
  char value[kPropertyValueMax];
  EXPECT_EQ(getProperty("ro.product.model", value), 5);
  EXPECT_STREQ(value, "Pixel");
  EXPECT_EQ(getProperty("ro.empty", value), 0);
  EXPECT_NE(findProperty("ro.empty"), nullptr);
  EXPECT_EQ(findProperty("missing"), nullptr);

  const PropertyInfo* model = findProperty("ro.product.model");
  std::string name, text;
  readProperty(model, name, text);
  EXPECT_EQ(name, "ro.product.model");

  struct Seen { std::string value; uint32_t serial = 0; } seen;
  readPropertyCallback(model, [](void* cookie, const char*, const char* v, uint32_t serial) {
    auto* s = static_cast<Seen*>(cookie);
    s->value = v;
    s->serial = serial;
  }, &seen);
  EXPECT_EQ(seen.value, "Pixel");

  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    write("ro.product.model=Other value here\n");
  });
  uint32_t newSerial = 0;
  timespec limit{5, 0};
  EXPECT_TRUE(waitProperty(model, seen.serial, &newSerial, &limit));
  writer.join();
  EXPECT_NE(newSerial, seen.serial);
  EXPECT_EQ(getProperty("ro.product.model", value), 16);
  EXPECT_EQ(findProperty("ro.empty"), nullptr);  // gone from the new file
}

TEST_F(PropertiesFile, LongValuesComeWholeOnlyThroughTheCallback) {
  const std::string longValue(150, 'x');
  write("ro.long=" + longValue + "\n");
  const PropertyInfo* info = findProperty("ro.long");
  ASSERT_NE(info, nullptr);
  std::string whole;
  readPropertyCallback(info, [](void* cookie, const char*, const char* v, uint32_t) {
    *static_cast<std::string*>(cookie) = v;
  }, &whole);
  EXPECT_EQ(whole, longValue);
  std::string name, cut;
  EXPECT_EQ(readProperty(info, name, cut), static_cast<int>(kPropertyValueMax - 1));
  EXPECT_EQ(cut, longValue.substr(0, kPropertyValueMax - 1));
  char value[kPropertyValueMax];
  EXPECT_EQ(getProperty("ro.long", value), static_cast<int>(kPropertyValueMax - 1));
}

TEST_F(PropertiesFile, NoFileMeansNoProperties) {
  char value[kPropertyValueMax];
  EXPECT_EQ(getProperty("ro.product.model", value), 0);
  EXPECT_STREQ(value, "");
}

uint32_t serialOf(const PropertyInfo* info) {
  uint32_t serial = 0;
  readPropertyCallback(info, [](void* cookie, const char*, const char*, uint32_t s) { *static_cast<uint32_t*>(cookie) = s; },
                       &serial);
  return serial;
}

TEST_F(PropertiesFile, SerialsShowWritesSinceAPropertyWasAdded) {
  write("ro.serial.kept=locked\nro.serial.rewritten=1\nro.serial.long=" + std::string(120, 'y') + "\n");
  const PropertyInfo* kept = findProperty("ro.serial.kept");
  const PropertyInfo* rewritten = findProperty("ro.serial.rewritten");
  const PropertyInfo* longValue = findProperty("ro.serial.long");
  ASSERT_TRUE(kept != nullptr && rewritten != nullptr && longValue != nullptr);
  EXPECT_EQ(serialOf(kept), 6u << 24) << "the value's length, no write";
  EXPECT_FALSE(writtenSinceAdded(serialOf(kept)));
  EXPECT_FALSE(writtenSinceAdded(serialOf(longValue))) << "the long flag is no write";
  EXPECT_FALSE(writtenSinceAdded(serialOf(rewritten)));

  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a file time of its own
  write("ro.serial.kept=locked\nro.serial.rewritten=0\nro.serial.long=" + std::string(120, 'y') + "\n");
  EXPECT_FALSE(writtenSinceAdded(serialOf(kept)));
  EXPECT_EQ(serialOf(rewritten), (1u << 24) | 2u);
  EXPECT_TRUE(writtenSinceAdded(serialOf(rewritten)));
  EXPECT_TRUE(writtenSinceAdded(0x01000001u)) << "a write under way";
}

}  // namespace
}  // namespace risk::platform
