#pragma once
// Syntax-check stand-in: the Android log call used by platform/log_android.cpp.
#include <stdarg.h>

extern "C" int __android_log_vprint(int priority, const char* tag, const char* format, va_list args);
