/*
 * Drives packContainer and unpackContainer against each other and against Python's zipfile.
 * Archives packed here go through test::inspectArchive for a second reading, and archives written
 * by test::makeArchive come back through unpackContainer. The claims and bad-input tests patch,
 * cut or corrupt archives in memory and look for an empty string where the content cannot be
 * confirmed. An entry without content gives the same empty string, so an empty result alone does
 * not tell a refused archive from an empty one.
 */
#include "container/container.h"

#include <random>

#include <gtest/gtest.h>
#include <zlib.h>

#include "container/tests/allocation_probe.h"
#include "container/tests/zip_tool.h"

namespace risk {
namespace {

using test::ArchiveLayout;
using test::EntryLayout;

// The standard fixes the output of mt19937, so a seed gives the same bytes on every run. Each byte
// is the low eight bits of one draw, which leaves deflate next to nothing to compress.
std::string randomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// Compressible text: what collected device data looks like.
std::string textBytes(size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) out += "K" + std::to_string(i % 977) + "=value;";
  // The loop may overshoot by part of a pair, and this cuts it back: for size 16 two pairs make 18
  // characters, which become "K0=value;K1=valu".
  out.resize(size);
  return out;
}

struct SizeCase {
  size_t size;
  bool random;
};

// Each case runs once as noise or once as text, so both barely compressible and highly repetitive
// input pass through the packer.
class ContainerRoundTripTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ContainerRoundTripTest, PythonReadsTheEntryWeWroteAndWeReadItBack) {
  const SizeCase c = GetParam();
  const std::string data = c.random ? randomBytes(c.size, static_cast<uint32_t>(c.size))
                                    : textBytes(c.size);
  const std::string archive = packContainer(data);
  ASSERT_FALSE(archive.empty());
  EXPECT_EQ(unpackContainer(archive), data);
  // A clock reading or leftover memory in a header would show up as a difference here.
  EXPECT_EQ(packContainer(data), archive) << "two packs of the same data differ";

  const test::Inspection seen = test::inspectArchive(archive);
  // Stops the test before the description is indexed, because it holds no usable JSON when the
  // inspection failed.
  ASSERT_TRUE(seen.ok) << seen.error;
  EXPECT_EQ(seen.data, data);
  ASSERT_EQ(seen.description["entries"].size(), 1u);
  const nlohmann::json& entry = seen.description["entries"][0];
  EXPECT_EQ(entry["name"], "data");
  // 8 is the ZIP method number of deflate.
  EXPECT_EQ(entry["compress_type"], 8);
  EXPECT_EQ(entry["file_size"], data.size());
  EXPECT_TRUE(entry["deflate_5_15_8"]) << "not a level 5, 15-bit, memory level 8 deflate";
  EXPECT_TRUE(seen.description["bad_crc"].is_null());
}

// The sizes lie just below, on and just above 65536, where a 16-bit length would wrap; 65535 is
// also the most that one stored deflate block can hold. The smallest case is a single byte and the
// largest 1048576.
INSTANTIATE_TEST_SUITE_P(Sizes, ContainerRoundTripTest,
                         ::testing::Values(SizeCase{1, true}, SizeCase{16, false},
                                           SizeCase{1024, true}, SizeCase{65535, true},
                                           SizeCase{65536, false}, SizeCase{65537, true},
                                           SizeCase{300000, true}, SizeCase{1 << 20, false}));

TEST(ContainerFormatTest, EntryParametersAreFixed) {
  // Binary data: for deflated text minizip itself sets the text bit of the internal attributes.
  const std::string archive = packContainer(randomBytes(100, 3));
  const test::Inspection seen = test::inspectArchive(archive);
  ASSERT_TRUE(seen.ok) << seen.error;
  const nlohmann::json& entry = seen.description["entries"][0];
  // Zero time and date fields make DOS date 1980-01-00.
  EXPECT_EQ(entry["date_time"], nlohmann::json::array({1980, 1, 0, 0, 0, 0}));
  // These two are the halves of the one "version made by" field in the central header, so together
  // they say that the whole field is zero.
  EXPECT_EQ(entry["create_version"], 0);
  EXPECT_EQ(entry["create_system"], 0);
  EXPECT_EQ(entry["flag_bits"], 0);  // no encryption, no descriptor, normal level
  EXPECT_EQ(entry["internal_attr"], 0);
  EXPECT_EQ(entry["external_attr"], 0);
  EXPECT_EQ(entry["extra"], "");
  // The local header has an extra field of its own, separate from the central one checked above,
  // so each needs its own check.
  EXPECT_EQ(entry["local_extra_len"], 0);
  EXPECT_EQ(entry["comment"], "");
  EXPECT_EQ(seen.description["comment"], "");
}

TEST(ContainerFormatTest, EmptyPayloadMakesAnEmptyEntryThatUnpacksToNothing) {
  const std::string archive = packContainer("");
  // An empty payload still gives a real archive. The inspection below proves that the entry
  // exists, which the empty result of unpackContainer could not show.
  ASSERT_FALSE(archive.empty());
  const test::Inspection seen = test::inspectArchive(archive);
  ASSERT_TRUE(seen.ok) << seen.error;
  ASSERT_EQ(seen.description["entries"].size(), 1u);
  EXPECT_EQ(seen.description["entries"][0]["name"], "data");
  EXPECT_EQ(seen.description["entries"][0]["file_size"], 0);
  EXPECT_EQ(unpackContainer(archive), "");
}

TEST(ContainerFormatTest, PacksAreByteIdenticalAcrossCalls) {
  for (const std::string& data : {std::string("x"), textBytes(5000), randomBytes(70000, 7)}) {
    EXPECT_EQ(packContainer(data), packContainer(data));
  }
}

// One archive for Python to write and what unpackContainer must make of it; an empty `expected`
// means that the archive has to yield nothing.
struct ForeignCase {
  const char* name;
  ArchiveLayout layout;
  std::string expected;
};

// gtest finds this overload by the argument's type; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ForeignArchiveTest : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignArchiveTest, UnpacksOnlyTheEntryNamedData) {
  const ForeignCase& c = GetParam();
  const std::string archive = test::makeArchive(c.layout);
  // Needed because makeArchive returns an empty string on failure, and the cases that expect ""
  // would then pass without testing anything.
  ASSERT_FALSE(archive.empty()) << "zip_tool.py could not write the archive";
  EXPECT_EQ(unpackContainer(archive), c.expected);
}

std::vector<ForeignCase> foreignCases() {
  const std::string payload = textBytes(3000);
  // This name, "data" followed by it (304 characters) and one of 65535, the longest that a ZIP
  // name length can state, must all be stepped over before the real entry is found.
  const std::string longName(300, 'd');
  // The braces fill the layouts by position: entries, comment, streamed for the archive, and name,
  // content, method, zip64 for an entry. Members left out keep their defaults, so {"data",
  // payload} is a deflated entry without ZIP64.
  return {
      {"deflated", {{{"data", payload}}}, payload},
      {"stored", {{{"data", payload, "store"}}}, payload},
      {"streamedWithDescriptor", {{{"data", payload}}, "", true}, payload},
      {"zip64Entry", {{{"data", payload, "deflate", true}}}, payload},
      {"withArchiveComment", {{{"data", payload}}, "a comment"}, payload},
      {"dataAmongOthers", {{{"a", "first"}, {"data", payload}, {"z", "last"}}}, payload},
      {"dataAfterLongNames",
       {{{longName, "x"}, {"data" + longName, "y"}, {std::string(65535, 'n'), "z"},
         {"data", payload}}},
       payload},
      {"upperCase", {{{"Data", payload}}}, ""},
      {"allCaps", {{{"DATA", payload}}}, ""},
      {"prefixed", {{{"xdata", payload}}}, ""},
      {"suffixed", {{{"data.bin", payload}}}, ""},
      {"inFolder", {{{"dir/data", payload}}}, ""},
      {"nameOf256", {{{"data" + std::string(252, 'a'), payload}}}, ""},
      {"nameOf257", {{{"data" + std::string(253, 'a'), payload}}}, ""},
      {"unsupportedMethod", {{{"data", payload, "bzip2"}}}, ""},
      {"emptyEntry", {{{"data", ""}}}, ""},
  };
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Python, ForeignArchiveTest, ::testing::ValuesIn(foreignCases()),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return info.param.name; });

// Offsets of the single entry's fields in our own archives.
constexpr size_t kLocalCrc = 14, kLocalCompressed = 18, kLocalUncompressed = 22;
// Counted from the start of the central header, not of the archive. Each is two more than its
// local counterpart (16 against 14 for the checksum), as the central header has one more 16-bit
// field in front.
constexpr size_t kCentralCrc = 16, kCentralCompressed = 20, kCentralUncompressed = 24;

// Gives npos when there is no central header. withClaims adds field offsets to the result without
// a check, so a caller has to rule that out first.
size_t centralHeader(const std::string& archive) {
  return archive.find(std::string("PK\x01\x02", 4));
}

// ZIP fields are little-endian: the value 5 is stored as 05 00 00 00. All four bytes must already
// exist in the archive, which is not extended.
void put32(std::string& archive, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) archive[offset + i] = static_cast<char>(value >> (8 * i));
}

// Rewrites what the entry claims, in both the local and the central header.
std::string withClaims(const std::string& archive, uint32_t uncompressed, uint32_t crc) {
  // The compressed size and the stream stay as they were, so only the claims disagree with the
  // content. Changing one header alone would let a mismatch between the two headers decide the
  // result.
  std::string out = archive;
  const size_t central = centralHeader(out);
  put32(out, kLocalUncompressed, uncompressed);
  put32(out, central + kCentralUncompressed, uncompressed);
  put32(out, kLocalCrc, crc);
  put32(out, central + kCentralCrc, crc);
  return out;
}

// 0 is the starting value of a zlib checksum. The length is narrowed to uInt, so the data must be
// shorter than 4 GiB.
uint32_t crcOf(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

TEST(ContainerClaimsTest, SizesAndChecksumsAreNotTrusted) {
  const std::string data = "hello, container";
  const std::string archive = packContainer(data);
  ASSERT_NE(centralHeader(archive), std::string::npos);
  const uint32_t crc = crcOf(data);
  const uint32_t size = static_cast<uint32_t>(data.size());
  // The data has 16 bytes, so claiming `size` + 100 promises 116. A claim of 5 gives "hello" only
  // when the checksum is that of "hello" too. 0xffffffff doubles as ZIP's marker for a size kept
  // in the ZIP64 field, which makes 0xfffffffe the largest plain 32-bit claim.
  const struct {
    const char* name;
    std::string archive;
    std::string expected;
  } cases[] = {
      {"asIs", archive, data},
      {"claims4GiB", withClaims(archive, 0xffffffffu, crc), ""},
      {"claimsJustUnder4GiB", withClaims(archive, 0xfffffffeu, crc), ""},
      {"claimsBoundPlusOne",
       withClaims(archive, static_cast<uint32_t>(kMaxContainerEntrySize + 1), crc), ""},
      {"claimsMoreThanItHolds", withClaims(archive, size + 100, crc), ""},
      // Inflating stops at the claimed size; the checksum then tells the cut.
      {"claimsLessThanItHolds", withClaims(archive, 5, crc), ""},
      {"claimsLessWithMatchingCrc", withClaims(archive, 5, crcOf(data.substr(0, 5))),
       data.substr(0, 5)},
      {"wrongCrc", withClaims(archive, size, crc ^ 1), ""},
      {"claimsZero", withClaims(archive, 0, crc), ""},
  };
  for (const auto& c : cases) {
    // A new probe for each case, so that an allocation of one case does not count against the
    // next.
    test::AllocationProbe probe;
    EXPECT_EQ(unpackContainer(c.archive), c.expected) << c.name;
    EXPECT_LT(probe.largest(), 1u << 20) << c.name << " allocated what the archive claimed";
  }
}

TEST(ContainerClaimsTest, CorruptDeflateStreamUnpacksToNothing) {
  const std::string data = textBytes(4000);
  const std::string archive = packContainer(data);
  const size_t body = 30 + 4;  // local header and the name "data"
  // What remains after the end record (22), the fixed part of the central header (46) and its name
  // (4) is the deflate stream. This holds only while our archives carry no extra fields, comment
  // or data descriptor.
  const size_t compressed = archive.size() - body - 22 - 46 - 4;
  for (size_t i = 0; i < compressed; i += 7) {
    std::string broken = archive;
    // XOR with a nonzero value is sure to change the byte, so every round really tests a damaged
    // stream.
    broken[body + i] = static_cast<char>(broken[body + i] ^ 0x5a);
    EXPECT_EQ(unpackContainer(broken), "") << "byte " << i;
  }
}

TEST(ContainerClaimsTest, EntrySizeBoundIsInclusive) {
  // Zeros deflate to a small fraction of their size, so the archive stays small although its entry
  // is as large as allowed. Unlike the claims above, the sizes stated here are true.
  const std::string atBound(kMaxContainerEntrySize, '\0');
  std::string archive = test::makeArchive({{{"data", atBound}}});
  ASSERT_FALSE(archive.empty());
  EXPECT_EQ(unpackContainer(archive).size(), kMaxContainerEntrySize);

  archive = test::makeArchive({{{"data", atBound + "x"}}});
  ASSERT_FALSE(archive.empty());
  // Armed only after the archive is built, since the strings of that step are themselves above the
  // limit checked below.
  test::AllocationProbe probe;
  EXPECT_EQ(unpackContainer(archive), "");
  EXPECT_LT(probe.largest(), 1u << 20);
}

TEST(ContainerBadInputTest, EveryTruncationUnpacksToNothingOrTheWholeEntry) {
  const std::string data = textBytes(2000);
  const std::string archive = packContainer(data);
  // Without an archive comment the end record is exactly the last 22 bytes, which the signature
  // check confirms. A cut at or before this offset keeps none of it.
  const size_t endRecord = archive.size() - 22;
  ASSERT_EQ(archive.compare(endRecord, 4, std::string("PK\x05\x06", 4)), 0);
  for (size_t length = 0; length < archive.size(); ++length) {
    const std::string read = unpackContainer(archive.substr(0, length));
    if (length <= endRecord) {
      EXPECT_EQ(read, "") << "length " << length;
    } else {
      // minizip reads an end record whose tail is cut off; the entry itself is still whole
      // and its checksum confirmed, so it is all or nothing.
      EXPECT_TRUE(read.empty() || read == data) << "length " << length;
    }
  }
}

TEST(ContainerBadInputTest, RandomBytesUnpackToNothing) {
  // The fixed seed lets a failing round be repeated by its number.
  std::mt19937 random(1222);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = randomBytes(random() % 512, random());
    // Below 22 bytes the subtraction in the replace offset would wrap around.
    if (round % 3 == 0 && bytes.size() >= 22) {
      // An end record at the tail lets the reader go further into the noise.
      bytes.replace(bytes.size() - 22, 4, std::string("PK\x05\x06", 4));
    }
    EXPECT_EQ(unpackContainer(bytes), "") << "round " << round;
  }
}

}  // namespace
}  // namespace risk
