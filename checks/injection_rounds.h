#pragma once
// Code injected after the start, looked for again in every round of the debugger watch (and once
// more when it finds a tracer): an injector usually attaches long after the creation's one-time
// scan: libraries the loader lists (the library monitor's pass), the census of executable
// mappings that belong to no library, and an instrumentation agent's traces. Runs on the debugger
// thread; each finding is reported once.
namespace risk {

void watchInjectedCode();

}  // namespace risk
