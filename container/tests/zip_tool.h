/*
 * Runs a Python script as a child process and trades data with it through temporary files.
 * inspectArchive hands over an archive and gets back a JSON description on the tool's output and
 * the content of "data" in a second file. makeArchive goes the other way, describing the wanted
 * archive in JSON and reading the finished one from disk. Both learn of failure from the exit
 * status.
 */
#pragma once
// Python's zipfile as the independent reader and writer of archives (zip_tool.py).
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/tool_process.h"

namespace risk::test {

inline ToolResult runZipTool(const std::string& arguments) {
  // RISK_ZIP_TOOL must be a string literal macro, as it is joined to its neighbours at compile
  // time. Error text is merged into the output, so a failed run explains itself there.
  return runShellCommand("python3 " RISK_ZIP_TOOL " " + arguments + " 2>&1");
}

struct Inspection {
  bool ok = false;
  nlohmann::json description;
  std::string data;  // content of the entry "data" as Python read it
  // Filled only when the tool exits with an error; output that is not valid JSON leaves `ok` false
  // and this empty.
  std::string error;
};

inline Inspection inspectArchive(const std::string& archive) {
  TempFile in(archive);
  TempFile content;
  const ToolResult run = runZipTool("inspect " + in.path() + " " + content.path());
  Inspection result;
  if (run.status != 0) {
    result.error = run.output;
    return result;
  }
  // The last argument turns exceptions off, so bad output gives a discarded value instead of a
  // throw.
  result.description = nlohmann::json::parse(run.output, nullptr, false);
  result.ok = !result.description.is_discarded();
  result.data = content.read();
  return result;
}

// Tests fill this by position, so a new member belongs at the end and needs a default.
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
  // Keeps the temporary files alive until the tool has run, as the description names them only by
  // path.
  std::vector<std::unique_ptr<TempFile>> contents;
  nlohmann::json description = {{"comment", layout.comment}, {"streamed", layout.streamed},
                                {"entries", nlohmann::json::array()}};
  for (const EntryLayout& entry : layout.entries) {
    contents.push_back(std::make_unique<TempFile>(entry.content));
    // Content travels in files because dump() throws on text that is not valid UTF-8; names and
    // the comment do go into the JSON and must be valid.
    description["entries"].push_back({{"name", entry.name},
                                      {"content", contents.back()->path()},
                                      {"method", entry.method},
                                      {"zip64", entry.zip64}});
  }
  TempFile descriptionFile(description.dump());
  TempFile archive;
  const ToolResult run = runZipTool("make " + archive.path() + " " + descriptionFile.path());
  if (run.status != 0) return {};
  return archive.read();
}

}  // namespace risk::test
