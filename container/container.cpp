#include "container/container.h"

#include <cstring>

#include <minizip/unzip.h>
#include <zlib.h>

#include "container/deflate_pool.h"
#include "container/memory_file.h"

namespace risk {
namespace {

constexpr char kArchiveName[] = "__notused__";  // the memory file functions ignore it
constexpr char kEntryName[] = "data";
constexpr size_t kEntryNameLength = sizeof kEntryName - 1;

// The single-entry archive as minizip writes it: version 2.0 needed, made by 0 (MS-DOS), no
// flags, zero time with the date 1980-01-00, no extra fields or comments, no zip64 records.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kVersionMadeBy = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint32_t kDosDateTime = 0x00200000;  // date 1 << 5 (January), time 0
constexpr uint16_t kTextAttribute = 1;         // set when zlib judged the data to be text
constexpr size_t kLocalHeaderSize = 30 + kEntryNameLength;
constexpr size_t kCentralHeaderSize = 46 + kEntryNameLength;
constexpr size_t kEndRecordSize = 22;
constexpr uint64_t kLargestField = 0xfffffffe;  // 0xffffffff would call for zip64 records

class Writer {
 public:
  Writer(ByteString& out, size_t at) : out_(out), at_(at) {}
  Writer& u16(uint16_t value) { return put(value, 2); }
  Writer& u32(uint32_t value) { return put(value, 4); }
  Writer& name() {
    std::memcpy(&out_[at_], kEntryName, kEntryNameLength);
    at_ += kEntryNameLength;
    return *this;
  }

 private:
  Writer& put(uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out_[at_++] = static_cast<char>((value >> (8 * i)) & 0xff);
    return *this;
  }
  ByteString& out_;
  size_t at_;
};

struct EntryFacts {
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t size;
  bool text;
};

// Fields shared by the local and the central header, from "version needed" to the name length.
void writeCommonFields(Writer& w, const EntryFacts& e) {
  w.u16(kVersionNeeded).u16(0).u16(kMethodDeflated).u32(kDosDateTime);
  w.u32(e.crc).u32(e.compressedSize).u32(e.size).u16(kEntryNameLength).u16(0);
}

void writeRecords(ByteString& archive, const EntryFacts& e) {
  Writer local(archive, 0);
  local.u32(kLocalHeaderSignature);
  writeCommonFields(local, e);
  local.name();

  const size_t centralAt = kLocalHeaderSize + e.compressedSize;
  Writer central(archive, centralAt);
  central.u32(kCentralHeaderSignature).u16(kVersionMadeBy);
  writeCommonFields(central, e);
  central.u16(0).u16(0).u16(e.text ? kTextAttribute : 0).u32(0).u32(0).name();

  Writer end(archive, centralAt + kCentralHeaderSize);
  end.u32(kEndRecordSignature).u16(0).u16(0).u16(1).u16(1);
  end.u32(kCentralHeaderSize).u32(static_cast<uint32_t>(centralAt)).u16(0);
}

// Deflates `data` straight into the archive after the local header; false when the sizes or the
// central header's offset could exceed the 32-bit fields, or zlib fails.
bool deflateInto(z_stream& stream, const ByteString& data, ByteString& archive, EntryFacts& e) {
  const uLong bound = deflateBound(&stream, static_cast<uLong>(data.size()));
  if (bound > kLargestField - kLocalHeaderSize) return false;  // the central header's offset
  archive.assign(kLocalHeaderSize + bound + kCentralHeaderSize + kEndRecordSize, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&archive[kLocalHeaderSize]);
  stream.avail_out = static_cast<uInt>(bound);
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return false;
  e.compressedSize = static_cast<uint32_t>(stream.total_out);
  e.text = stream.data_type == Z_TEXT;
  return true;
}

class UnzipArchive {
 public:
  explicit UnzipArchive(unzFile handle) : handle_(handle) {}
  ~UnzipArchive() {
    if (handle_ != nullptr) unzClose(handle_);
  }
  UnzipArchive(const UnzipArchive&) = delete;
  UnzipArchive& operator=(const UnzipArchive&) = delete;
  unzFile get() const { return handle_; }

 private:
  unzFile handle_;
};

// Walks the central directory comparing names by their recorded length: minizip leaves a
// name that fills the buffer unterminated, so nothing here relies on a terminator.
bool locateDataEntry(unzFile zip) {
  char name[kEntryNameLength];
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      return false;
    }
    if (info.size_filename == kEntryNameLength &&
        std::memcmp(name, kEntryName, kEntryNameLength) == 0) {
      return true;
    }
  }
  return false;
}

// The current entry's data when it is whole: the claimed size within bound, every claimed
// byte inflated and the CRC-32 confirmed.
ByteString readCurrentEntry(unzFile zip) {
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return {};
  }
  const uint64_t claimed = info.uncompressed_size;
  if (claimed == 0 || claimed > kMaxContainerEntrySize) return {};
  if (unzOpenCurrentFile(zip) != UNZ_OK) return {};

  ByteString out(static_cast<size_t>(claimed), '\0');
  const int read = unzReadCurrentFile(zip, &out[0], static_cast<unsigned>(claimed));
  const int closed = unzCloseCurrentFile(zip);  // reports a CRC mismatch after a full read
  if (read < 0 || static_cast<uint64_t>(read) != claimed || closed != UNZ_OK) return {};
  return out;
}

}  // namespace

ByteString packContainer(const ByteString& data) {
  if (data.size() > kLargestField) return {};
  LentDeflateStream lent;
  if (lent.stream() == nullptr) return {};
  EntryFacts entry{};
  entry.size = static_cast<uint32_t>(data.size());
  entry.crc = static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  ByteString archive;
  if (!deflateInto(*lent.stream(), data, archive, entry)) return {};
  writeRecords(archive, entry);
  archive.resize(kLocalHeaderSize + entry.compressedSize + kCentralHeaderSize + kEndRecordSize);
  return archive;
}

ByteString unpackContainer(const ByteString& archive) {
  if (archive.empty()) return {};
  MemoryFile file;
  // Reading never writes: the functions work on the caller's bytes without a copy.
  file.base = reinterpret_cast<uint8_t*>(const_cast<char*>(archive.data()));
  file.size = archive.size();
  zlib_filefunc64_def functions;
  bindMemoryFile(functions, file);

  UnzipArchive zip(unzOpen2_64(kArchiveName, &functions));
  if (zip.get() == nullptr) return {};
  if (!locateDataEntry(zip.get())) return {};
  return readCurrentEntry(zip.get());
}

}  // namespace risk
