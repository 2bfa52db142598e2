/*
 * Declares, without bodies, the C functions that look up, read and wait on Android system
 * properties, with `prop_info` left opaque so that callers handle it through pointers only.
 */
#pragma once
// Syntax-check stand-in: the property calls used by platform/properties_android.cpp.
#include <stdint.h>
#include <time.h>

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

extern "C" {
typedef struct prop_info prop_info;
const prop_info* __system_property_find(const char* name);
int __system_property_read(const prop_info* info, char* name, char* value);
// The attribute lets Clang warn where code built for an API level below 26 calls this without an
// availability check.
void __system_property_read_callback(
    const prop_info* info,
    void (*callback)(void* cookie, const char* name, const char* value, uint32_t serial),
    void* cookie) __attribute__((availability(android, introduced = 26)));
bool __system_property_wait(const prop_info* info, uint32_t old_serial, uint32_t* new_serial,
                            const struct timespec* relative_timeout)
    __attribute__((availability(android, introduced = 26)));
int __system_property_get(const char* name, char* value);
}
