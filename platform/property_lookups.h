#pragma once
// Test-only view of the property stand-in, available in the Linux build alone: how often a
// property was looked up by name, so that tests can count a reader's wake-ups.
namespace risk::platform {

unsigned propertyLookups(const char* name);

}  // namespace risk::platform
