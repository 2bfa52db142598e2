#pragma once
// The ELF machine of the process's main executable, and whether the arm64 library therefore
// runs inside a binary translator.
#include <cstddef>
#include <cstdint>

namespace risk::platform {

// Recorded once at load, before any native runs; 0 when unknown.
int32_t executableMachine();
void recordExecutableMachine(int32_t machine);

// True when this ARM build of the library runs in an x86 (3) or x86-64 (62) executable, that is
// inside a binary translator. An x86 build in an x86 executable runs natively.
bool runsTranslated();

// Test seam: makes runsTranslated() true for the rest of the process (a build that runs natively
// everywhere here has no other way to show what translation turns off).
void pretendTranslatedForTesting();

// The machine read natively from /proc/self/exe; 0 when it cannot be read.
int32_t readExecutableMachine();

// The little-endian machine field of an ELF header; 0 when the header is too short.
int32_t elfMachine(const unsigned char* header, size_t size);

}  // namespace risk::platform
