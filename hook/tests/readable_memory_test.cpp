// The readability check, by the kernel and by the mapping list, asked for several owners at once,
// and the mapping list's reader.
#include "hook/readable_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hook/mappings.h"
#include "hook/page_question.h"

namespace risk::hook {
namespace {

// Three pages: readable, unreadable, and a hole where the third was.
class Pages : public ::testing::Test {
 protected:
  // Maps the three pages in one call so that they are adjacent, then takes all access from the
  // second and unmaps the third. What lies after the first page is then known exactly: a range
  // that starts there and is one byte too long meets an unreadable page.
  void SetUp() override {
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* memory =
        ::mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    base_ = static_cast<char*>(memory);
    ASSERT_EQ(::mprotect(base_ + page_, page_, PROT_NONE), 0);
    ASSERT_EQ(::munmap(base_ + 2 * page_, page_), 0);
  }
  // Covers two pages only: SetUp has already given back the third, and its addresses may belong to
  // another mapping by now.
  void TearDown() override { ::munmap(base_, 2 * page_); }

  size_t page_ = 0;
  char* base_ = nullptr;
};

TEST_F(Pages, BothMethodsAgree) {
  // Offsets and sizes in whole pages plus bytes.
  const struct {
    const char* name;
    size_t offsetPages, offsetBytes, sizePages, sizeBytes;
    bool readable;
  } cases[] = {
      {"the first page", 0, 0, 1, 0, true},
      {"a byte", 0, 100, 0, 1, true},
      {"nothing", 0, 0, 0, 0, true},
      {"into the protected page", 0, 0, 1, 1, false},
      {"the protected page", 1, 0, 0, 1, false},
      {"the hole", 2, 0, 0, 8, false},
      {"the last readable byte", 0, page_ - 1, 0, 1, true},
  };
  for (const auto& c : cases) {
    const uintptr_t start =
        reinterpret_cast<uintptr_t>(base_) + c.offsetPages * page_ + c.offsetBytes;
    const size_t size = c.sizePages * page_ + c.sizeBytes;
    EXPECT_EQ(isReadable(reinterpret_cast<const void*>(start), size), c.readable) << c.name;
    const MemoryRange range{start, size};
    EXPECT_EQ(areReadableByMappings(&range, 1), c.readable) << c.name;
  }
}

// Several ranges in one question: one unreadable page anywhere makes the answer no, even past
// the 64 pages of one call to the kernel.
TEST_F(Pages, SeveralRangesAreReadableOnlyTogether) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(base_);
  static char big[100 * 4096];
  const uintptr_t bigStart = reinterpret_cast<uintptr_t>(big);
  const struct {
    const char* name;
    std::vector<MemoryRange> ranges;
    bool readable;
  } cases[] = {
      {"readable, one empty", {{base, 10}, {base + page_ - 1, 1}, {bigStart, sizeof big}, {base, 0}}, true},
      {"in address order, overlapping", {{base, 10}, {base + 5, 100}, {base + page_ - 1, 1}}, true},
      {"a hole last", {{base, 10}, {bigStart, sizeof big}, {base + 2 * page_, 1}}, false},
      {"the protected page first", {{base + page_, 1}, {base, 10}}, false},
      {"in address order, the protected page between", {{base, 10}, {base + page_, 1}, {bigStart, 1}}, false},
      {"wrapping", {{base, 10}, {UINTPTR_MAX - 3, 8}}, false},
      {"none", {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(areReadable(c.ranges.data(), c.ranges.size()), c.readable) << c.name;
    EXPECT_EQ(areReadableByMappings(c.ranges.data(), c.ranges.size()), c.readable) << c.name;
  }
}

// One question for several owners: the answer of each is its own pages', however the pages of
// all of them lie and repeat; a page found readable is not asked about again.
TEST_F(Pages, AQuestionForSeveralOwnersAnswersEachOne) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(base_);
  PageQuestion question(4);
  question.add(0, base, 10);
  question.add(0, base + 100, 1);  // the same page again
  question.add(1, base + 50, 1);
  question.add(1, base + 2 * page_, 8);  // the hole
  question.add(2, base, 1);
  question.add(2, UINTPTR_MAX - 3, 8);  // wraps
  question.add(3, base + page_, 0);     // nothing to read
  question.ask();
  EXPECT_TRUE(question.readable(0));
  EXPECT_FALSE(question.readable(1));
  EXPECT_FALSE(question.readable(2));
  EXPECT_TRUE(question.readable(3));
  // The next answer is about the pages added since.
  question.add(1, base, 1);
  question.add(3, base + page_, 1);  // the protected page
  question.ask();
  EXPECT_TRUE(question.readable(1));
  EXPECT_TRUE(question.readable(2));
  EXPECT_FALSE(question.readable(3));
  // The first page is known readable by now: protecting it does not change the answer.
  ASSERT_EQ(::mprotect(base_, page_, PROT_NONE), 0);
  question.add(0, base + 200, 1);
  question.ask();
  EXPECT_TRUE(question.readable(0));
  ASSERT_EQ(::mprotect(base_, page_, PROT_READ | PROT_WRITE), 0);
}

TEST(ReadableMemoryTest, OrdinaryMemoryIsReadableAndNullOrWrappingRangesAreNot) {
  int onTheStack = 7;
  static const char kText[] = "text";
  EXPECT_TRUE(isReadable(&onTheStack, sizeof onTheStack));
  EXPECT_TRUE(isReadable(kText, sizeof kText));
  EXPECT_FALSE(isReadable(nullptr, 1));
  EXPECT_FALSE(isReadable(reinterpret_cast<const void*>(UINTPTR_MAX - 3), 8));
  const MemoryRange nullByte{0, 1};
  EXPECT_FALSE(areReadableByMappings(&nullByte, 1));
  // Nothing was written by the check.
  EXPECT_EQ(onTheStack, 7);
}

TEST(MappingsTest, ReadsTheLinesOfTheList) {
  const struct {
    const char* line;
    bool valid;
    uintptr_t start, end;
    int protection;
    bool shared;
    uint64_t offset;
    uint32_t major, minor;
    uint64_t inode;
    const char* path;
  } cases[] = {
      {"7f12a000-7f12b000 r-xp 00001000 fd:01 1234   /system/lib64/libc.so", true, 0x7f12a000,
       0x7f12b000, PROT_READ | PROT_EXEC, false, 0x1000, 0xfd, 1, 1234, "/system/lib64/libc.so"},
      {"10000-11000 rw-s 00000000 00:05 42 /dev/ashmem/with space (deleted)", true, 0x10000,
       0x11000, PROT_READ | PROT_WRITE, true, 0, 0, 5, 42, "/dev/ashmem/with space (deleted)"},
      {"ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]", true,
       0xffffffffff600000, 0xffffffffff601000, PROT_EXEC, false, 0, 0, 0, 0, "[vsyscall]"},
      {"5000-6000 ---p 00000000 00:00 0", true, 0x5000, 0x6000, 0, false, 0, 0, 0, 0, ""},
      {"5000-6000 r--p 00000000 103:2a 98765432109 /data/x", true, 0x5000, 0x6000, PROT_READ, false, 0,
       0x103, 0x2a, 98765432109, "/data/x"},
      {"6000-5000 r--p 00000000 00:00 0", false, 0, 0, 0, false, 0, 0, 0, 0, ""},
      {"5000-6000 rq-p 00000000 00:00 0", false, 0, 0, 0, false, 0, 0, 0, 0, ""},
      {"5000 6000 r--p 00000000 00:00 0", false, 0, 0, 0, false, 0, 0, 0, 0, ""},
      {"5000-6000 r--p 00000000 0000 0", false, 0, 0, 0, false, 0, 0, 0, 0, ""},
      {"", false, 0, 0, 0, false, 0, 0, 0, 0, ""},
      {"12345678901234567-1 r--p 0 0:0 0", false, 0, 0, 0, false, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    Mapping mapping;
    ASSERT_EQ(parseMappingLine(c.line, std::strlen(c.line), mapping), c.valid) << c.line;
    if (!c.valid) continue;
    EXPECT_EQ(mapping.start, c.start) << c.line;
    EXPECT_EQ(mapping.end, c.end) << c.line;
    EXPECT_EQ(mapping.protection, c.protection) << c.line;
    EXPECT_EQ(mapping.shared, c.shared) << c.line;
    EXPECT_EQ(mapping.offset, c.offset) << c.line;
    EXPECT_EQ(mapping.deviceMajor, c.major) << c.line;
    EXPECT_EQ(mapping.deviceMinor, c.minor) << c.line;
    EXPECT_EQ(mapping.inode, c.inode) << c.line;
    EXPECT_EQ(mapping.path, c.path) << c.line;
  }
}

TEST(MappingsTest, FindsTheMappingOfAnAddress) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* memory = ::mmap(nullptr, page, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  Mapping mapping;
  // The address is 10 bytes into the page, so the lookup has to test whether a mapping contains
  // it, not whether one starts there.
  ASSERT_TRUE(findMapping(reinterpret_cast<uintptr_t>(memory) + 10, mapping));
  // The kernel may merge neighbouring anonymous mappings of equal protection, so the entry found
  // can be larger than this page. The test therefore asks that it covers the page, not that the
  // bounds are equal.
  EXPECT_LE(mapping.start, reinterpret_cast<uintptr_t>(memory));
  EXPECT_GE(mapping.end, reinterpret_cast<uintptr_t>(memory) + page);
  EXPECT_EQ(mapping.protection, PROT_READ | PROT_EXEC);
  ::munmap(memory, page);
  EXPECT_FALSE(findMapping(0, mapping));
}

}  // namespace
}  // namespace risk::hook
