#include "platform/shell_command.h"

namespace risk::platform {

ShellCommand::ShellCommand(const char* command) : stream_(::popen(command, "r")), close_(::pclose) {}

ShellCommand::~ShellCommand() {
  if (stream_ != nullptr) close_(stream_);
}

bool ShellCommand::readLine(char* buffer, int size) {
  return stream_ != nullptr && std::fgets(buffer, size, stream_) != nullptr;
}

}  // namespace risk::platform
