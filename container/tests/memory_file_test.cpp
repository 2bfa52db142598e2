/*
 * Calls the function table that bindMemoryFile fills, through its pointers, as minizip would.
 * BoundFile ties one MemoryFile to its table and open stream, and the tests watch the file's
 * fields as well as the returned values. `size` is the capacity of the block and `limit` the end
 * of the valid bytes, and the tests cover how both move when a block grows, when it is fixed and
 * when the position is moved.
 */
#include "container/memory_file.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace risk {
namespace {

// One set of functions over one MemoryFile; frees a grown block at the end.
struct BoundFile {
  // `stream` points at this member, as the first test asserts. A copied BoundFile would keep the
  // address of the original, and both destructors would free the same grown block, so pass it by
  // reference.
  MemoryFile file;
  zlib_filefunc64_def functions{};
  voidpf stream = nullptr;

  BoundFile(bool grow, uint8_t* base, uint64_t size, int mode) {
    file.grow = grow ? 1 : 0;
    file.base = base;
    file.size = size;
    bindMemoryFile(functions, file);
    // The fields must be set before opening, because opening works on them: the tests expect a
    // created growing file to get its first step of memory and a limit of 0, and a file opened for
    // reading to get a limit equal to its size.
    stream = functions.zopen64_file(functions.opaque, "__notused__", mode);
  }
  ~BoundFile() {
    // A fixed block belongs to the caller, here an array on the test's stack, and must not be
    // freed.
    if (file.grow != 0) std::free(file.base);
  }
  uLong write(const std::string& bytes) {
    return functions.zwrite_file(functions.opaque, stream, bytes.data(), bytes.size());
  }
  std::string read(uLong n) {
    std::string out(n, '\0');
    // Cutting the buffer to the returned count makes a short read visible as a shorter string, and
    // a read at the end as an empty one.
    out.resize(functions.zread_file(functions.opaque, stream, &out[0], n));
    return out;
  }
  // Gives 0 when the position moved, 1 when the target lies outside the block and -1 for an
  // unknown origin.
  long seek(ZPOS64_T offset, int origin) {
    return functions.zseek64_file(functions.opaque, stream, offset, origin);
  }
  ZPOS64_T tell() { return functions.ztell64_file(functions.opaque, stream); }
};

constexpr int kCreate = ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE;
constexpr int kRead = ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING;

TEST(MemoryFileTest, GrowingWriteKeepsEarlierBytesAndTracksTheLimit) {
  BoundFile f(true, nullptr, 0, kCreate);
  ASSERT_EQ(f.stream, &f.file);
  EXPECT_EQ(f.file.size, kMemoryFileStep);
  EXPECT_EQ(f.file.limit, 0u);

  const std::string head(65530, 'a');
  EXPECT_EQ(f.write(head), head.size());
  // A small write across the end grows by one step; a large one by its own length.
  EXPECT_EQ(f.write("0123456789"), 10u);
  EXPECT_EQ(f.file.size, 2 * kMemoryFileStep);
  const std::string big(200000, 'b');
  EXPECT_EQ(f.write(big), big.size());
  // The large write adds its full 200000 bytes to the capacity, not just the part that did not
  // fit. The limit counts only written bytes: 65530 + 10 + 200000 = 265540.
  EXPECT_EQ(f.file.size, 2 * kMemoryFileStep + big.size());
  EXPECT_EQ(f.file.limit, head.size() + 10 + big.size());

  // Rewriting earlier bytes moves the position, not the limit.
  EXPECT_EQ(f.seek(4, ZLIB_FILEFUNC_SEEK_SET), 0);
  EXPECT_EQ(f.write("XY"), 2u);
  // Two bytes written from offset 4 leave the position at 6, far below the unchanged limit.
  EXPECT_EQ(f.tell(), 6u);
  EXPECT_EQ(f.file.limit, head.size() + 10 + big.size());
  const std::string all(reinterpret_cast<const char*>(f.file.base), f.file.limit);
  EXPECT_EQ(all, "aaaaXY" + head.substr(6) + "0123456789" + big);
}

TEST(MemoryFileTest, FixedBlockCutsWritesAndReadsAtItsEnd) {
  uint8_t block[8] = {};
  BoundFile f(false, block, sizeof block, kCreate);
  EXPECT_EQ(f.write("abcdef"), 6u);
  EXPECT_EQ(f.write("ghijk"), 2u);  // cut to what is left
  EXPECT_EQ(f.write("z"), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), "abcdefgh");

  BoundFile r(false, block, sizeof block, kRead);
  EXPECT_EQ(r.file.limit, 8u);
  EXPECT_EQ(r.read(5), "abcde");
  EXPECT_EQ(r.read(5), "fgh");
  EXPECT_EQ(r.read(5), "");
}

TEST(MemoryFileTest, SeekStaysInsideTheBlock) {
  uint8_t block[10] = {};
  BoundFile f(false, block, sizeof block, kRead);
  // The steps build on each other, each starting where the one before left the position, so their
  // order matters. Offsets are unsigned, and a step back is passed as its wrapped value: -2 from 7
  // gives 5, while -7 from 6 would land at -1 and is refused. A refused step leaves the position
  // alone.
  const struct {
    ZPOS64_T offset;
    int origin;
    long result;
    uint64_t position;
  } steps[] = {
      {3, ZLIB_FILEFUNC_SEEK_SET, 0, 3},
      {4, ZLIB_FILEFUNC_SEEK_CUR, 0, 7},
      {static_cast<ZPOS64_T>(-2), ZLIB_FILEFUNC_SEEK_CUR, 0, 5},  // a step back
      {0, ZLIB_FILEFUNC_SEEK_END, 0, 10},
      {1, ZLIB_FILEFUNC_SEEK_END, 1, 10},
      {static_cast<ZPOS64_T>(-4), ZLIB_FILEFUNC_SEEK_END, 0, 6},
      {11, ZLIB_FILEFUNC_SEEK_SET, 1, 6},
      {static_cast<ZPOS64_T>(-7), ZLIB_FILEFUNC_SEEK_CUR, 1, 6},  // before the start
      {~0ull, ZLIB_FILEFUNC_SEEK_SET, 1, 6},
      {0, 7, -1, 6},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(f.seek(s.offset, s.origin), s.result) << s.offset << " from " << s.origin;
    EXPECT_EQ(f.tell(), s.position) << s.offset << " from " << s.origin;
  }
}

}  // namespace
}  // namespace risk
