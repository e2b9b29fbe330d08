/*
 * Converts between UTF-8 and UTF-16 by asking for the length first and then filling a string of
 * that size. Error texts and absolute paths are fetched in wide form and built on these
 * conversions.
 */
#include "core/files/win32_text.h"

#include <windows.h>

#include <vector>

#include "core/files/system_errors.h"

namespace kvt7::win32 {

std::wstring Widen(std::string_view utf8) {
  // The conversion call rejects a length of 0, so empty text is answered here.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string ErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "Error " + std::to_string(code);
  std::wstring_view wide(buffer, length);
  // A Chinese or Japanese text ends with an ideographic full stop: trimmed
  // like the period of an English one.
  while (!wide.empty() &&
         (wide.back() == L'\u3002' || wide.back() <= L' ' || wide.back() == L'.')) {
    wide.remove_suffix(1);
  }
  // Narrow makes a copy, so it must run before the buffer is freed: `wide` still points into it.
  std::string text = Narrow(wide);
  ::LocalFree(buffer);
  return TrimSystemText(text);
}

namespace {

std::wstring GetFullPath(const std::wstring& name) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return name;
    // On success the length leaves out the final NUL; for a buffer too small it is the size
    // needed, NUL included. A result of 300 thus resizes to 300, and the next pass returns 299
    // characters.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length);
  }
}

bool HasPrefix(std::wstring_view name, std::wstring_view prefix) {
  return name.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring SystemPath(std::string_view utf8) {
  const std::wstring wide = Widen(utf8);
  if (HasPrefix(wide, L"\\\\?\\") || HasPrefix(wide, L"\\\\.\\")) return wide;
  std::wstring full = GetFullPath(wide);
  if (full.size() < MAX_PATH || HasPrefix(full, L"\\\\.\\")) return full;
  // \\server\share\a becomes \\?\UNC\server\share\a: the two leading backslashes are dropped
  // because the prefix brings its own.
  if (HasPrefix(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string FullPathName(std::string_view utf8) {
  if (utf8.empty()) return {};
  return Narrow(GetFullPath(Widen(utf8)));
}

}  // namespace kvt7::win32
