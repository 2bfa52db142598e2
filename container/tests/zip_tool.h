#pragma once
// Python's zipfile as the independent reader and writer of archives (zip_tool.py).
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace risk::test {

class TempFile {
 public:
  explicit TempFile(const std::string& content = "") {
    char name[] = "/tmp/container_test_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    path_ = name;
    size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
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

  std::string read() const {
    std::string out;
    FILE* f = std::fopen(path_.c_str(), "rb");
    if (f == nullptr) return out;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
  }

 private:
  std::string path_;
};

struct ToolRun {
  int status = -1;
  std::string output;
};

inline ToolRun runZipTool(const std::string& arguments) {
  const std::string command =
      "python3 " RISK_ZIP_TOOL " " + arguments + " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}

struct Inspection {
  bool ok = false;
  nlohmann::json description;
  std::string data;  // content of the entry "data" as Python read it
  std::string error;
};

inline Inspection inspectArchive(const std::string& archive) {
  TempFile in(archive);
  TempFile content;
  const ToolRun run = runZipTool("inspect " + in.path() + " " + content.path());
  Inspection result;
  if (run.status != 0) {
    result.error = run.output;
    return result;
  }
  result.description = nlohmann::json::parse(run.output, nullptr, false);
  result.ok = !result.description.is_discarded();
  result.data = content.read();
  return result;
}

struct EntryLayout {
  std::string name;
  std::string content;
  std::string method = "deflate";
  bool zip64 = false;
};

struct ArchiveLayout {
  std::vector<EntryLayout> entries;
  std::string comment = "";
  bool streamed = false;
};

// An archive written by Python's zipfile; empty when the tool failed.
inline std::string makeArchive(const ArchiveLayout& layout) {
  std::vector<std::unique_ptr<TempFile>> contents;
  nlohmann::json description = {{"comment", layout.comment}, {"streamed", layout.streamed},
                                {"entries", nlohmann::json::array()}};
  for (const EntryLayout& entry : layout.entries) {
    contents.push_back(std::make_unique<TempFile>(entry.content));
    description["entries"].push_back({{"name", entry.name},
                                      {"content", contents.back()->path()},
                                      {"method", entry.method},
                                      {"zip64", entry.zip64}});
  }
  TempFile specFile(description.dump());
  TempFile archive;
  const ToolRun run = runZipTool("make " + archive.path() + " " + specFile.path());
  if (run.status != 0) return {};
  return archive.read();
}

}  // namespace risk::test
