#pragma once
// Output of one fixed shell command, read line by line. Commands are fixed texts of the
// library, never built from outside input.
#include <cstdio>

namespace risk::platform {

class ShellCommand {
 public:
  explicit ShellCommand(const char* command);
  ~ShellCommand();
  ShellCommand(const ShellCommand&) = delete;
  ShellCommand& operator=(const ShellCommand&) = delete;

  // False when the command could not be started.
  bool isOpen() const { return stream_ != nullptr; }
  // fgets semantics: at most size - 1 characters, newline kept; false at the end.
  bool readLine(char* buffer, int size);

 private:
  FILE* stream_ = nullptr;
  int (*close_)(FILE*) = nullptr;  // pclose, or fclose for a stand-in file
};

}  // namespace risk::platform
