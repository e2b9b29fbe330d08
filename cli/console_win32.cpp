/*
 * Serves the standard streams through Win32 handles and turns console control events into a stop
 * flag. Windows runs the control handler on a thread of its own, so it shares three things with
 * the main thread: the flag, a handle by which it cancels the main thread's blocked read or write,
 * and an event by which the main thread reports that its cleanup is over. A cancelled call returns
 * kInterrupted, the caller looks at StopRequested(), and EndStoppedRun() sets the event last, once
 * the outputs are abandoned.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "cli/console.h"
#include "core/files/errors.h"
#include "core/files/win32_text.h"

namespace kvt7::cli {

namespace {

std::atomic<bool> g_stop{false};
HANDLE g_main_thread = nullptr;  // its blocked read or write is cancelled by a stop
HANDLE g_cleaned_up = nullptr;   // set once every output was abandoned

BOOL WINAPI OnControl(DWORD event) {
  // Set before the cancellation: the woken read or write checks the flag to tell a stop from a
  // real error, and would report kFailed if it were still false.
  g_stop = true;
  if (g_main_thread != nullptr) ::CancelSynchronousIo(g_main_thread);
  // Ctrl+C and Ctrl+Break skip the wait, since returning TRUE keeps the process running and the
  // main thread can finish by itself.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: give the main thread the time to
    // remove its temporary file first.
    if (g_cleaned_up != nullptr) ::WaitForSingleObject(g_cleaned_up, 4000);
  }
  return TRUE;
}

// GetConsoleMode succeeds for console handles alone, so a file, a pipe or the NUL device gives
// false.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

void WriteText(DWORD which, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  const std::wstring wide = win32::Widen(text);
  if (IsConsole(handle)) {
    DWORD written = 0;
    ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // The first conversion just measures: its result is the number of bytes that the second one
  // fills in.
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
  std::string_view rest(bytes);
  while (!rest.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    rest.remove_prefix(written);
  }
}

}  // namespace

// In text mode the C runtime would turn each LF written into CR LF, and take Ctrl+Z in the input
// for its end. The functions below that use the handles directly bypass this mode.
void PrepareStandardStreams() {
  (void)::_setmode(::_fileno(stdin), _O_BINARY);
  (void)::_setmode(::_fileno(stdout), _O_BINARY);
}

IoStatus ReadStandardInput(char* buffer, std::size_t capacity, std::size_t& got,
                           std::string& reason) {
  got = 0;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return IoStatus::kDone;  // none: empty
  DWORD n = 0;
  // ReadFile takes a 32-bit count. Without the cap, a capacity of 0x100000000 would be cast to 0,
  // and the empty read would look like the end of the input; with it, 0x40000000 bytes are asked
  // for.
  const DWORD asked = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
  if (::ReadFile(input, buffer, asked, &n, nullptr)) {
    got = n;
    return IoStatus::kDone;
  }
  const DWORD error = ::GetLastError();
  // A pipe whose writer has closed reports an error instead of an empty read; `got` is still 0,
  // which tells the caller that the input is over.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return IoStatus::kDone;  // the end
  if (error == ERROR_OPERATION_ABORTED && g_stop) return IoStatus::kInterrupted;
  reason = win32::ErrorText(error);
  return IoStatus::kFailed;
}

IoStatus WriteStandardOutput(std::string_view bytes, std::size_t& done, std::string& reason) {
  done = 0;
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    reason = win32::ErrorText(ERROR_INVALID_HANDLE);
    return IoStatus::kFailed;
  }
  DWORD n = 0;
  // Capped as in ReadStandardInput; `done` then tells the caller how much is left to write.
  const DWORD asked = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
  if (!::WriteFile(output, bytes.data(), asked, &n, nullptr)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_OPERATION_ABORTED && g_stop) return IoStatus::kInterrupted;
    reason = win32::ErrorText(error);
    return IoStatus::kFailed;
  }
  if (n == 0) {
    reason = kNoByteWrittenReason;
    return IoStatus::kFailed;
  }
  done = n;
  return IoStatus::kDone;
}

// The size is that of the whole file, even when the input's position is already past its start.
std::optional<std::uint64_t> StandardInputSize() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  LARGE_INTEGER size;
  if (input != nullptr && input != INVALID_HANDLE_VALUE && ::GetFileType(input) == FILE_TYPE_DISK &&
      ::GetFileSizeEx(input, &size)) {
    return static_cast<std::uint64_t>(size.QuadPart);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> StandardOutputMark() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      ::GetFileType(output) != FILE_TYPE_DISK) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION out;
  BY_HANDLE_FILE_INFORMATION err;
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (!::GetFileInformationByHandle(output, &out)) return std::nullopt;
  if (error != nullptr && error != INVALID_HANDLE_VALUE &&
      ::GetFileInformationByHandle(error, &err) &&
      err.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
      err.nFileIndexHigh == out.nFileIndexHigh && err.nFileIndexLow == out.nFileIndexLow) {
    return std::nullopt;  // 2>&1: the messages would be cut away too
  }
  // Written from elsewhere than the file's end (or through a handle that
  // appends, whose position stays at 0), cutting back would cut bytes that
  // the file held before; a handle that cannot set the end (tried where it
  // stands) could not cut back at all.
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  LARGE_INTEGER size{};
  // SetEndOfFile cuts at the current position. It is tried after the comparison has shown that
  // this is the file's end, so the attempt changes nothing: with 100 bytes and position 100 the
  // file stays at 100, while at position 40 the test stops before the call.
  if (!::SetFilePointerEx(output, zero, &at, FILE_CURRENT) || !::GetFileSizeEx(output, &size) ||
      at.QuadPart != size.QuadPart || !::SetEndOfFile(output)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(at.QuadPart);
}

bool TakeBackStandardOutput(std::uint64_t mark) {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(mark);
  // The seek has to come first, because SetEndOfFile cuts wherever the position stands. It also
  // leaves the position at the mark for the next write.
  return ::SetFilePointerEx(output, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(output);
}

bool StandardErrorIsTerminal() { return IsConsole(::GetStdHandle(STD_ERROR_HANDLE)); }

bool StandardInputIsTerminal() { return IsConsole(::GetStdHandle(STD_INPUT_HANDLE)); }

bool StandardErrorTakesControlCodes() {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!IsConsole(handle) || !::GetConsoleMode(handle, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // Success leaves the mode switched on for the console, so a later call returns at the check
  // above.
  return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void WriteOut(std::string_view text) {
  const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (IsConsole(handle)) {
    WriteText(STD_OUTPUT_HANDLE, text);
    return;
  }
  while (!text.empty()) {
    std::size_t done = 0;
    std::string reason;
    // An interrupted write leaves `done` at 0, so a stop ends the output here too, instead of
    // being retried.
    if (WriteStandardOutput(text, done, reason) == IoStatus::kFailed || done == 0) return;
    text.remove_prefix(done);
  }
}

void WriteError(std::string_view text) { WriteText(STD_ERROR_HANDLE, text); }

// Has to be called on the main thread: GetCurrentThread() gives a pudding-like pseudo handle that
// means whichever thread uses it, so it is duplicated into a real one that the handler's thread
// can use. The handler is registered last, when both handles it reads are set.
void InstallStopHandlers() {
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                    &g_main_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  // Manual reset, initially unset: once signalled it stays so, and a wait that begins after the
  // cleanup returns at once.
  g_cleaned_up = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
}

bool StopRequested() { return g_stop; }

int EndStoppedRun() {
  // Releases a handler waiting in OnControl, after which Windows may end the process; temporary
  // files must be gone by now.
  if (g_cleaned_up != nullptr) ::SetEvent(g_cleaned_up);
  return 1;
}

}  // namespace kvt7::cli
