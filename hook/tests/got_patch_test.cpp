// Rewriting one slot: the page is opened only for the swap and gets its protection back; a slot
// that changed meanwhile or cannot be read is left alone.
#include "hook/got_patch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "hook/tests/fixture_library.h"

namespace risk::hook {
namespace {

class SlotPage : public ::testing::Test {
 protected:
  void SetUp() override {
    size_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* memory =
        ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    words_ = static_cast<void**>(memory);
    words_[3] = &first_;
    slot_ = reinterpret_cast<uintptr_t>(&words_[3]);
  }
  void TearDown() override { ::munmap(words_, size_); }

  void protect(int protection) { ASSERT_EQ(::mprotect(words_, size_, protection), 0); }

  size_t size_ = 0;
  void** words_ = nullptr;
  uintptr_t slot_ = 0;
  int first_ = 0, second_ = 0;
};

TEST_F(SlotPage, AReadOnlySlotIsSwappedAndStaysReadOnly) {
  protect(PROT_READ);
  void* value = nullptr;
  ASSERT_EQ(readSlot(slot_, value), SlotStatus::Ok);
  EXPECT_EQ(value, &first_);
  EXPECT_EQ(writeSlot(slot_, &first_, &second_, PROT_READ), SlotStatus::Ok);
  EXPECT_EQ(words_[3], &second_);
  EXPECT_EQ(testing::protectionOfPage(reinterpret_cast<uintptr_t>(words_)), PROT_READ);
}

TEST_F(SlotPage, ASlotThatChangedMeanwhileIsLeftAlone) {
  EXPECT_EQ(writeSlot(slot_, &second_, &first_, PROT_READ | PROT_WRITE), SlotStatus::Changed);
  EXPECT_EQ(words_[3], &first_);
  EXPECT_EQ(testing::protectionOfPage(reinterpret_cast<uintptr_t>(words_)), PROT_READ | PROT_WRITE);
}

TEST_F(SlotPage, AnUnreadableOrMisalignedSlotIsNotRead) {
  void* value = nullptr;
  EXPECT_EQ(readSlot(slot_ + 1, value), SlotStatus::Unreadable);
  protect(PROT_NONE);
  EXPECT_EQ(readSlot(slot_, value), SlotStatus::Unreadable);
  EXPECT_EQ(value, nullptr);
  protect(PROT_READ);
  EXPECT_EQ(words_[3], &first_);
}

TEST(GotPatchTest, AnUnmappedPageCannotBeWritten) {
  const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  void* memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  ::munmap(memory, size);
  int value = 0;
  EXPECT_EQ(writeSlot(reinterpret_cast<uintptr_t>(memory), nullptr, &value, PROT_READ),
            SlotStatus::Unwritable);
}

}  // namespace
}  // namespace risk::hook
