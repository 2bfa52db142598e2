// Linux stand-in for the Android log: one line "<P>/Risk: <message>" on standard error.
// When RISK_LOG_FILE names a file, the same line is appended there too, so that a test host
// running in the same process can read what was logged.
#include "platform/log.h"
#include "platform/log_capture.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace risk::platform {
namespace {

char priorityLetter(LogPriority priority) {
  switch (priority) {
    case LogPriority::Verbose: return 'V';
    case LogPriority::Debug: return 'D';
    case LogPriority::Info: return 'I';
    case LogPriority::Warn: return 'W';
    case LogPriority::Error: return 'E';
    case LogPriority::Fatal: return 'F';
  }
  return 'I';
}

std::atomic<LogObserver> observer{nullptr};
std::mutex fileMutex;

void appendToLogFile(const std::string& line) {
  const char* path = std::getenv("RISK_LOG_FILE");
  if (path == nullptr || *path == '\0') return;
  std::lock_guard<std::mutex> lock(fileMutex);
  if (FILE* file = std::fopen(path, "a")) {
    std::fputs(line.c_str(), file);
    std::fclose(file);
  }
}

}  // namespace

void setLogObserver(LogObserver newObserver) { observer.store(newObserver); }

void logPrint(LogPriority priority, const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  std::string line;
  line += priorityLetter(priority);
  line += "/Risk: ";
  line += message;
  line += '\n';
  std::fputs(line.c_str(), stderr);
  appendToLogFile(line);
  if (LogObserver current = observer.load()) current(priority, message);
}

}  // namespace risk::platform
