// The converter's standard streams and stop requests, the parts that differ
// between systems. Texts are bytes as the program holds them: the file
// system's bytes on POSIX systems, UTF-8 on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvt7::cli {

// Windows: standard input and output in binary mode, so that no CR is added
// or taken away. Nothing elsewhere.
void PrepareStandardStreams();

enum class IoStatus : std::uint8_t {
  kDone,
  kInterrupted,  // a stop request broke off the call: look at StopRequested(), then call again
  kFailed,
};

// Reads up to `capacity` bytes of standard input; `got` is 0 at its end.
// kFailed sets `reason` to the system's text.
IoStatus ReadStandardInput(char* buffer, std::size_t capacity, std::size_t& got,
                           std::string& reason);
// Writes some of `bytes` to standard output; `done` bytes were written.
// kFailed sets `reason` to the system's text.
IoStatus WriteStandardOutput(std::string_view bytes, std::size_t& done, std::string& reason);
// The size of standard input when it is a regular file.
std::optional<std::uint64_t> StandardInputSize();

// Where standard output stands, when what is written to it can be taken
// back: a regular file (a disk file on Windows) that standard error does not
// also write to, written at its end (appended to, or from an offset at or
// past its end). Nothing for a pipe, a terminal, a shared file, or a file
// written from before its end, whose bytes a cut would lose.
std::optional<std::uint64_t> StandardOutputMark();
// Takes back what was written to standard output after `mark` (from
// StandardOutputMark): the file is cut there and written on from there.
bool TakeBackStandardOutput(std::uint64_t mark);

// Standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();
// Whether standard input is a terminal (then a filter run without a file
// name is a usage error).
bool StandardInputIsTerminal();
// The terminal on standard error takes "\x1b[K" (clear to the end of the
// line). On Windows, a console that takes virtual-terminal sequences once
// they are switched on.
bool StandardErrorTakesControlCodes();

// Writes text to standard output or standard error, at once. On Windows a
// console gets the text by WriteConsoleW, so that any character shows;
// elsewhere (a file, a pipe) the text goes out as bytes of the ANSI code
// page, characters it lacks as "?". Standard output is written as it is
// only when it is not a console.
void WriteOut(std::string_view text);
void WriteError(std::string_view text);

// Ctrl+C and the like request a stop: SIGINT, SIGTERM and SIGHUP on POSIX
// systems; Ctrl+C, Ctrl+Break and closing the console on Windows.
void InstallStopHandlers();
bool StopRequested();
// The exit status of a run that was stopped, once every output was
// abandoned. POSIX systems end by the same signal, with its default action;
// Windows returns 1.
int EndStoppedRun();

}  // namespace kvt7::cli
