// Rewriting the slots of one page: the page is opened once, only for the swaps, and gets its
// protection back; a slot that changed meanwhile or cannot be read is left alone.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include "hook/got_patch.h"
#include "hook/tests/fixture_library.h"

namespace risk::hook {
namespace {

class SlotPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    size_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* memory =
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    words_ = static_cast<void**>(memory);
    words_[3] = &first_;
    words_[9] = &first_;
    page_ = reinterpret_cast<uintptr_t>(words_);
  }
  void TearDown() override { ::munmap(words_, size_); }

  uintptr_t slot(int index) const { return reinterpret_cast<uintptr_t>(&words_[index]); }
  void protect(int protection) { ASSERT_EQ(::mprotect(words_, size_, protection), 0); }

  size_t size_ = 0;
  void** words_ = nullptr;
  uintptr_t page_ = 0;
  int first_ = 0, second_ = 0;
};

TEST_F(SlotPageTest, ReadOnlySlotsAreSwappedAndThePageStaysReadOnly) {
  protect(PROT_READ);
  {
    SlotPage page(page_, PROT_READ);
    void* value = nullptr;
    ASSERT_EQ(page.read(slot(3), value), SlotStatus::Ok);
    EXPECT_EQ(value, &first_);
    EXPECT_EQ(page.swap(slot(3), &first_, &second_), SlotStatus::Ok);
    EXPECT_EQ(page.swap(slot(9), &first_, &second_), SlotStatus::Ok);
    EXPECT_EQ(testing::protectionOfPage(page_), PROT_READ | PROT_WRITE);
  }
  EXPECT_EQ(words_[3], &second_);
  EXPECT_EQ(words_[9], &second_);
  EXPECT_EQ(testing::protectionOfPage(page_), PROT_READ);
}

TEST_F(SlotPageTest, ASlotThatChangedMeanwhileIsLeftAlone) {
  {
    SlotPage page(page_, PROT_READ | PROT_WRITE);
    void* value = nullptr;
    ASSERT_EQ(page.read(slot(3), value), SlotStatus::Ok);
    EXPECT_EQ(page.swap(slot(3), &second_, &first_), SlotStatus::Changed);
  }
  EXPECT_EQ(words_[3], &first_);
  EXPECT_EQ(testing::protectionOfPage(page_), PROT_READ | PROT_WRITE);
}

TEST_F(SlotPageTest, AnUnreadablePageOrAMisplacedSlotIsNotTouched) {
  void* value = nullptr;
  {
    SlotPage page(page_, PROT_READ | PROT_WRITE);
    EXPECT_EQ(page.read(slot(3) + 1, value), SlotStatus::Unreadable);
    EXPECT_EQ(page.read(page_ + size_, value), SlotStatus::Unreadable);
  }
  protect(PROT_NONE);
  {
    SlotPage page(page_, PROT_READ);
    EXPECT_EQ(page.read(slot(3), value), SlotStatus::Unreadable);
    EXPECT_EQ(page.swap(slot(3), &first_, &second_), SlotStatus::Unwritable);
  }
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(testing::protectionOfPage(page_), 0);
  protect(PROT_READ);
  EXPECT_EQ(words_[3], &first_);
}

}  // namespace
}  // namespace risk::hook
