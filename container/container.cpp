#include "container/container.h"

#include <cstdlib>
#include <cstring>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include "container/memory_file.h"

namespace risk {
namespace {

constexpr char kArchiveName[] = "__notused__";  // the memory file functions ignore it
constexpr char kEntryName[] = "data";
constexpr size_t kEntryNameLength = sizeof kEntryName - 1;
constexpr int kCompressionLevel = 5;
constexpr int kMemoryLevel = 8;
constexpr uLong kVersionMadeBy = 0;

// Frees the block the file functions grew, however packing ends.
struct GrownBlock {
  MemoryFile& file;
  ~GrownBlock() { std::free(file.base); }
};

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

// Fixed entry parameters: zero time, date and attributes, so equal data packs to equal bytes.
bool openDataEntry(zipFile zip) {
  zip_fileinfo info;
  std::memset(&info, 0, sizeof info);
  return zipOpenNewFileInZip4_64(zip, kEntryName, &info, nullptr, 0, nullptr, 0, nullptr,
                                 Z_DEFLATED, kCompressionLevel, 0, -MAX_WBITS, kMemoryLevel,
                                 Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy, 0,
                                 0) == ZIP_OK;
}

void writeDataEntry(zipFile zip, const ByteString& data) {
  if (!openDataEntry(zip)) return;
  // The entry takes a 32-bit length; a larger payload is left as an incomplete entry.
  if (data.size() > UINT32_MAX) return;
  if (zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK) return;
  zipCloseFileInZip(zip);
}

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
  MemoryFile file;
  file.grow = 1;
  GrownBlock block{file};
  zlib_filefunc64_def functions;
  bindMemoryFile(functions, file);

  zipFile zip = zipOpen2_64(kArchiveName, APPEND_STATUS_CREATE, nullptr, &functions);
  if (zip == nullptr) return {};
  writeDataEntry(zip, data);
  zipClose(zip, nullptr);  // also closes an entry left open
  if (file.base == nullptr) return {};
  return ByteString(reinterpret_cast<const char*>(file.base), static_cast<size_t>(file.limit));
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
