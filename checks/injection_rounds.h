#pragma once
// Code injected after the start, looked for again in every round of the debugger watch (and once
// more when it finds a tracer): an injector usually attaches long after the creation's one-time
// scan. Runs on the debugger thread; each finding is reported once.
namespace risk {

void watchInjectedCode();

}  // namespace risk
