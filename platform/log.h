#pragma once
// The system log, tag "Risk".

namespace risk::platform {

enum class LogPriority { Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6, Fatal = 7 };

void logPrint(LogPriority priority, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace risk::platform

namespace risk {

#define RISK_LOG(priority, ...) ::risk::platform::logPrint(::risk::platform::LogPriority::priority, __VA_ARGS__)
#define LOGD(...) RISK_LOG(Debug, __VA_ARGS__)
#define LOGI(...) RISK_LOG(Info, __VA_ARGS__)
#define LOGW(...) RISK_LOG(Warn, __VA_ARGS__)
#define LOGE(...) RISK_LOG(Error, __VA_ARGS__)

}  // namespace risk
