// Rewriting slots a page at a time: a page is opened once, only for the swaps, and gets its
// protection back when the walk turns to the next page; a slot that changed meanwhile, cannot be
// read or lies outside the library is left alone.
#include "hook/got_patch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "hook/tests/fixture_library.h"

namespace risk::hook {
namespace {

// Two pages of slots.
class SlotPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    size_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* memory =
        ::mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    words_ = static_cast<void**>(memory);
    perPage_ = size_ / sizeof(void*);
    // Two slots on the first page and one on the second; with 4096-byte pages and 8-byte pointers
    // the last index is 513.
    for (size_t i : {size_t{3}, size_t{9}, perPage_ + 1}) words_[i] = &first_;
  }
  void TearDown() override { ::munmap(words_, 2 * size_); }

  uintptr_t page(size_t index) const { return reinterpret_cast<uintptr_t>(words_) + index * size_; }
  uintptr_t slot(size_t index) const { return reinterpret_cast<uintptr_t>(&words_[index]); }
  void protect(int protection) { ASSERT_EQ(::mprotect(words_, 2 * size_, protection), 0); }

  size_t size_ = 0;
  size_t perPage_ = 0;
  void** words_ = nullptr;
  int first_ = 0, second_ = 0;
};

TEST_F(SlotPageTest, AReadOnlyPageIsOpenedOnceAndClosedWhenTheWalkMovesOn) {
  protect(PROT_READ);
  SlotPage slots;
  // The second argument is the protection the page is to get back, not the one wanted for writing.
  slots.turnTo(page(0), PROT_READ);
  void* value = nullptr;
  for (size_t index : {size_t{3}, size_t{9}}) {
    ASSERT_EQ(slots.read(slot(index), value), SlotStatus::Ok);
    EXPECT_EQ(value, &first_);
    EXPECT_EQ(slots.swap(slot(index), &first_, &second_), SlotStatus::Ok);
  }
  // Still writable after two swaps: the page stays open until the next turnTo, which saves a pair
  // of mprotect calls per slot.
  EXPECT_EQ(testing::protectionOfPage(page(0)), PROT_READ | PROT_WRITE);
  slots.turnTo(page(1), PROT_READ);
  EXPECT_EQ(testing::protectionOfPage(page(0)), PROT_READ);
  ASSERT_EQ(slots.read(slot(perPage_ + 1), value), SlotStatus::Ok);
  EXPECT_EQ(slots.swap(slot(perPage_ + 1), &first_, &second_), SlotStatus::Ok);
  // No further page follows, so this call is what closes the last one.
  slots.turnTo(0, -1);
  EXPECT_EQ(testing::protectionOfPage(page(1)), PROT_READ);
  EXPECT_EQ(words_[3], &second_);
  EXPECT_EQ(words_[9], &second_);
  EXPECT_EQ(words_[perPage_ + 1], &second_);
}

TEST_F(SlotPageTest, ASlotThatChangedMeanwhileIsLeftAlone) {
  {
    // The inner scope destroys the SlotPage before the checks below, so they also cover what its
    // end leaves behind.
    SlotPage slots;
    slots.turnTo(page(0), PROT_READ | PROT_WRITE);
    void* value = nullptr;
    ASSERT_EQ(slots.read(slot(3), value), SlotStatus::Ok);
    // The slot holds &first_ while &second_ is expected, so the swap reports Changed and stores
    // nothing.
    EXPECT_EQ(slots.swap(slot(3), &second_, &first_), SlotStatus::Changed);
  }
  EXPECT_EQ(words_[3], &first_);
  EXPECT_EQ(testing::protectionOfPage(page(0)), PROT_READ | PROT_WRITE);
}

TEST_F(SlotPageTest, NothingIsTouchedOnAnUnreadablePageOrOutsideTheCurrentOne) {
  void* value = nullptr;
  SlotPage slots;
  EXPECT_EQ(slots.read(slot(3), value), SlotStatus::Unreadable);  // no page yet
  slots.turnTo(page(0), PROT_READ | PROT_WRITE);
  // One byte past a slot is no longer aligned for a pointer.
  EXPECT_EQ(slots.read(slot(3) + 1, value), SlotStatus::Unreadable);
  // This memory is readable, but it belongs to the second page while the first is current.
  EXPECT_EQ(slots.read(slot(perPage_ + 1), value), SlotStatus::Unreadable);
  slots.turnTo(page(0), -1);  // not a page of the library
  EXPECT_EQ(slots.read(slot(3), value), SlotStatus::Unreadable);
  // The memory is writable and holds the expected value; the protection of -1 alone rules the swap
  // out.
  EXPECT_EQ(slots.swap(slot(3), &first_, &second_), SlotStatus::Unwritable);
  protect(PROT_NONE);
  // The stated protection disagrees with the real one, PROT_NONE. The read has to report that
  // instead of faulting, and the swap must not open the page.
  slots.turnTo(page(0), PROT_READ);
  EXPECT_EQ(slots.read(slot(3), value), SlotStatus::Unreadable);
  EXPECT_EQ(slots.swap(slot(3), &first_, &second_), SlotStatus::Unwritable);
  slots.turnTo(0, -1);
  EXPECT_EQ(value, nullptr);
  // 0 is PROT_NONE: leaving the page did not give it the PROT_READ named in turnTo.
  EXPECT_EQ(testing::protectionOfPage(page(0)), 0);
  // Needed before the next line, which reads the slot directly and would fault otherwise.
  protect(PROT_READ);
  EXPECT_EQ(words_[3], &first_);
}

}  // namespace
}  // namespace risk::hook
