// Android's packed relocations: a table lld packed decodes to what llvm-readobj reads from it;
// hand-made tables cover the addend grouping lld does not emit, and broken tables end cleanly.
#include "hook/packed_relocations.h"

#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace risk::hook {
namespace {

struct Relocation {
  uint64_t offset;
  uint64_t symbol;
  uint64_t type;
  int64_t addend;
  bool operator==(const Relocation& o) const {
    return offset == o.offset && symbol == o.symbol && type == o.type && addend == o.addend;
  }
};

std::ostream& operator<<(std::ostream& out, const Relocation& r) {
  return out << std::hex << "{0x" << r.offset << " sym " << std::dec << r.symbol << " type "
             << r.type << " addend " << r.addend << "}";
}

std::vector<Relocation> decodeAll(const std::vector<uint8_t>& bytes, bool& malformed) {
  PackedRelocations table(bytes.data(), bytes.size());
  std::vector<Relocation> result;
  for (ElfW(Rela) r; table.next(r);) {
    result.push_back({r.r_offset, ELF64_R_SYM(r.r_info), ELF64_R_TYPE(r.r_info), r.r_addend});
  }
  malformed = table.malformed();
  return result;
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<Relocation> readExpected(const std::string& path) {
  std::ifstream in(path);
  std::vector<Relocation> result;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string offset, addend;
    Relocation r{};
    fields >> offset >> r.symbol >> r.type >> addend;
    r.offset = std::stoull(offset, nullptr, 16);
    r.addend = static_cast<int64_t>(std::stoull(addend, nullptr, 16));
    result.push_back(r);
  }
  return result;
}

TEST(PackedRelocationsTest, DecodesWhatLldPackedAsLlvmReadsIt) {
  const std::vector<uint8_t> bytes = readBytes(RISK_TEST_DATA_DIR "/packed_relocations.bin");
  const std::vector<Relocation> expected =
      readExpected(RISK_TEST_DATA_DIR "/packed_relocations.txt");
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(expected.size(), 43u);
  bool malformed = true;
  EXPECT_EQ(decodeAll(bytes, malformed), expected);
  EXPECT_FALSE(malformed);
}

// "APS2", then signed LEB128 numbers.
std::vector<uint8_t> table(std::initializer_list<uint8_t> numbers) {
  std::vector<uint8_t> bytes{'A', 'P', 'S', '2'};
  for (const uint8_t number : numbers) bytes.push_back(number);
  return bytes;
}

TEST(PackedRelocationsTest, GroupsSharingInfoAndAddend) {
  // 3 relocations from offset 0x100: one group of 2 sharing the offset step 8, the info
  // (symbol 5, type 1025) and the addend -4; then one ungrouped with an addend delta of +3.
  const std::vector<uint8_t> bytes = table({
      0x03, 0x80, 0x02,                    // count 3, first offset 0x100
      0x02, 0x0f, 0x08,                    // group of 2, all four flags, step 8
      0x81, 0x88, 0x80, 0x80, 0xd0, 0x00,  // info (5 << 32) | 1025
      0x7c,                                // addend -4
      0x01, 0x08,                          // group of 1, has addend only
      0x10, 0x81, 0x08, 0x03,              // offset +16, info 1025, addend +3
  });
  bool malformed = true;
  const std::vector<Relocation> expected{
      {0x108, 5, 1025, -4}, {0x110, 5, 1025, -4}, {0x120, 0, 1025, -1}};
  EXPECT_EQ(decodeAll(bytes, malformed), expected);
  EXPECT_FALSE(malformed);
}

TEST(PackedRelocationsTest, BrokenTablesEndWithoutReadingPastThem) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t decoded;
  } cases[] = {
      {"no magic", {'A', 'P', 'S', '1', 0x01, 0x00}, 0},
      {"empty", {}, 0},
      {"count cut short", table({0x81}), 0},
      {"group larger than the count", table({0x01, 0x00, 0x02, 0x00, 0x08, 0x01}), 0},
      {"group of none", table({0x01, 0x00, 0x00, 0x00}), 0},
      {"entry cut short", table({0x02, 0x00, 0x02, 0x00, 0x08, 0x81, 0x08}), 1},
      {"number longer than ten bytes",
       table({0x01, 0x00, 0x01, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
              0x00}),
       0},
  };
  for (const auto& c : cases) {
    bool malformed = false;
    EXPECT_EQ(decodeAll(c.bytes, malformed).size(), c.decoded) << c.name;
    EXPECT_TRUE(malformed) << c.name;
  }
}

TEST(PackedRelocationsTest, AnEmptyTableIsWellFormed) {
  bool malformed = true;
  EXPECT_TRUE(decodeAll(table({0x00, 0x00}), malformed).empty());
  EXPECT_FALSE(malformed);
}

}  // namespace
}  // namespace risk::hook
