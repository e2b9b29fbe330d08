// The start-up phases' times, for the launch benchmark. Off unless the
// environment variable KVT7_STARTUP_TRACE is set (to anything non-empty);
// then each phase prints one line to standard error:
//   kvt7step-trace <phase> <seconds since the Unix epoch, to the microsecond>
// The clock is the wall clock so that a script can subtract the moment it
// started the program.
#pragma once

namespace kvt7::ui {

// True when the variable is set; read once.
bool StartupTraceOn();

// Prints `phase` with the time now, when the trace is on.
void TraceStartup(const char* phase);

// Prints `phase` when the event loop runs the events posted so far, i.e. after
// whatever was posted before this call (the file named on the command line is
// opened by such an event).
void TraceWhenRun(const char* phase);

// From now on, prints "first paint done" once after the first paint pass has
// been flushed, "rows drawn" once after the first pass between
// `TraceLoadStarts` and `TraceLoadDone` (the box shows a file's first rows
// while the rest is read), "paint after load done" once after the first pass
// following `TraceLoadDone`, and "idle" the first time the event loop waits
// with nothing to do after that pass.
void WatchFirstPaints();

// Mark the start and the end of the start-up load ("load starts", "load
// done"), when they happen.
void TraceLoadStarts();
void TraceLoadDone();

}  // namespace kvt7::ui
