#pragma once
// The store's helper process (store/tests/writer): started, its output read, reaped.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace risk::testing {

// The helper's command words (an emulator's before it in a cross build).
inline std::vector<std::string> writerCommand() {
  std::vector<std::string> words;
  std::istringstream command(RISK_STORE_WRITER_COMMAND);
  for (std::string word; std::getline(command, word, '|');) words.push_back(word);
  return words;
}

struct Child {
  pid_t pid = -1;
  int output = -1;  // read end of its standard output
};

inline Child spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;  // made before the fork: the child only execs
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

// Reads the child's output until it holds a whole line or `timeout` passed; false on timeout.
inline bool awaitLine(Child& child, std::string& output, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{child.output, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[256];
    const ssize_t n = ::read(child.output, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Reads the child's output to its end and reaps it; returns the wait status.
inline int finish(Child& child, std::string& output) {
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(child.output, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) output.append(buffer, static_cast<size_t>(n));
  }
  ::close(child.output);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace risk::testing
