#pragma once
// Runs protoc (an independent protobuf implementation) over the envelope schema.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace risk::test {

struct ToolResult {
  int status = -1;
  std::string output;
};

// A temporary file removed when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/wire_test_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    path_ = name;
    size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = write(fd, content.data() + done, content.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  }
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// protoc <arguments> with `input` on standard input.
inline ToolResult runProtocCommand(const std::string& arguments, const std::string& input) {
  TempFile in(input);
  const std::string command =
      std::string(RISK_PROTOC) + " " + arguments + " < " + in.path() + " 2>/dev/null";
  ToolResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  result.status = pclose(pipe);
  return result;
}

// protoc <mode> over our schema; mode is e.g. "--decode=KeyValueSet".
inline ToolResult runProtoc(const std::string& mode, const std::string& input) {
  return runProtocCommand(mode + " --proto_path=" + RISK_WIRE_PROTO_DIR + " envelope.proto", input);
}

// protoc's schema-less reading: field numbers and raw values only.
inline ToolResult decodeRaw(const std::string& bytes) {
  return runProtocCommand("--decode_raw", bytes);
}

// Text-format bytes literal of `bytes`: every byte as an octal escape.
inline std::string textBytes(const std::string& bytes) {
  std::string out = "\"";
  char escape[5];
  for (unsigned char c : bytes) {
    std::snprintf(escape, sizeof escape, "\\%03o", c);
    out += escape;
  }
  return out + "\"";
}

}  // namespace risk::test
