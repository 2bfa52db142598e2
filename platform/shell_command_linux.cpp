// Linux stand-in: with RISK_COMMAND_DIR set, a command's output is the file in that directory
// named by the command with its spaces turned into "_" ("ip link" -> "ip_link"); a missing
// file is a command that cannot be started. Without the variable the command really runs.
#include "platform/shell_command.h"

#include <cstdlib>
#include <string>

namespace risk::platform {
namespace {

std::string fixtureFile(const char* directory, const char* command) {
  std::string name = command;
  for (char& c : name) {
    if (c == ' ' || c == '/') c = '_';
  }
  return std::string(directory) + "/" + name;
}

}  // namespace

ShellCommand::ShellCommand(const char* command) {
  if (command == nullptr) return;
  const char* directory = std::getenv("RISK_COMMAND_DIR");
  if (directory != nullptr && *directory != '\0') {
    stream_ = std::fopen(fixtureFile(directory, command).c_str(), "r");
    close_ = std::fclose;
    return;
  }
  stream_ = ::popen(command, "r");
  close_ = ::pclose;
}

ShellCommand::~ShellCommand() {
  if (stream_ != nullptr) close_(stream_);
}

bool ShellCommand::readLine(char* buffer, int size) {
  return stream_ != nullptr && std::fgets(buffer, size, stream_) != nullptr;
}

}  // namespace risk::platform
