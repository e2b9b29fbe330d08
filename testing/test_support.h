// Small helpers shared by the tests: a temporary folder, whole-file reads
// and writes, the system's texts for failures, and byte strings written with
// escapes. File names are the program's: bytes on POSIX systems, UTF-8 on
// Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/convert/single_step.h"
#include "testing/test_paths.h"

#ifdef _WIN32
#include "core/files/win32_text.h"
#endif

namespace kvt7::testing {

// The path of a name as the program holds it, and back.
inline std::filesystem::path NativePath(const std::string& name) {
#ifdef _WIN32
  return std::filesystem::path(win32::Widen(name));
#else
  return std::filesystem::path(name);
#endif
}

inline std::string NameOf(const std::filesystem::path& path) {
#ifdef _WIN32
  return win32::Narrow(path.wstring());
#else
  return path.string();
#endif
}

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    std::random_device entropy;
    std::mt19937_64 generator(entropy());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("kvt7test." + std::to_string(generator() % 1000000000));
      std::error_code error;
      if (std::filesystem::create_directory(path_, error)) break;
      if (error) std::abort();
    }
    path_ = NativePath(win32::FullPathName(NameOf(path_)));
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "kvt7test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
#endif
  }
  ~TempDir() {
    std::error_code ignored;
#ifdef _WIN32
    // Read-only files are not removed; names may be long.
    const std::filesystem::path path(L"\\\\?\\" + path_.wstring());
    std::filesystem::recursive_directory_iterator entry(path, ignored), end;
    for (; !ignored && entry != end; entry.increment(ignored)) {
      std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path, ignored);
#else
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
#endif
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder's name, and the name of `name` in it, with the system's own
  // separator ("/" in `name` becomes "\" on Windows).
  std::string Name() const { return NameOf(path_); }
  std::string File(std::string_view name) const {
    constexpr auto kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::string file = Name() + kSeparator + std::string(name);
    for (char& c : file) {
      if (c == '/') c = kSeparator;
    }
    return file;
  }

 private:
  std::filesystem::path path_;
};

#ifdef _WIN32
// By the wide name: the C++ streams of MinGW open files by narrow names.
inline std::string ReadFile(const std::string& name) {
  std::string bytes;
  if (std::FILE* in = ::_wfopen(NativePath(name).c_str(), L"rb")) {
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
    std::fclose(in);
  }
  return bytes;
}

inline void WriteFile(const std::string& name, std::string_view bytes) {
  if (std::FILE* out = ::_wfopen(NativePath(name).c_str(), L"wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}
#else
inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
#endif

// 64 MiB without a break: G-code words and a GBK comment over and over.
inline std::string OneLongLine() {
  constexpr std::size_t kSize = std::size_t{64} << 20;
  const std::string piece = "G01 X12.345 Y-6.789 F1500 (\xB5\xB6\xBE\xDF\xB0\xEB\xBE\xB6) ";
  std::string line;
  line.reserve(kSize);
  while (line.size() + piece.size() <= kSize) line += piece;
  line.append(kSize - line.size(), 'X');
  return line;
}

// The settings of one conversion, as the window's controls would give them.
inline TStepSettings StepSettings(int port_index, int contact_index, std::string start,
                                  std::string dwell) {
  TStepSettings s;
  s.PortIndex = port_index;
  s.ContactIndex = contact_index;
  s.StartLineText = std::move(start);
  s.DwellText = std::move(dwell);
  return s;
}

// The part programs (.nc, .ngc, .tap, .ptp, any letter case) in `folder`, in
// name order; none when the folder is absent.
inline std::vector<std::string> PartPrograms(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".nc" || extension == ".ngc" || extension == ".tap" || extension == ".ptp") {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

#ifdef KVT7_TEST_DATA_DIR
// The part programs written for the tests, in tests/data.
inline std::vector<std::string> OwnPartPrograms() { return PartPrograms(KVT7_TEST_DATA_DIR); }
#endif

#if defined(KVT7_SAMPLES_DIR) && defined(GTEST_SKIP)
// Skips the test, with the reason, when no folder of real part programs was
// configured (KVT7_SAMPLES_DIR empty) or the one configured is absent; fails
// it when the folder holds none.
#define KVT7_REQUIRE_SAMPLES(files)                                                       \
  if (std::string_view(KVT7_SAMPLES_DIR).empty()) {                                       \
    GTEST_SKIP() << "no folder of real part programs configured; configure with "         \
                    "-DKVT7_SAMPLES_DIR=DIR to use them";                                 \
  }                                                                                       \
  if (!std::filesystem::is_directory(KVT7_SAMPLES_DIR)) {                                 \
    GTEST_SKIP() << "no folder of real part programs at " << KVT7_SAMPLES_DIR             \
                 << "; configure with -DKVT7_SAMPLES_DIR=DIR to use them";                \
  }                                                                                       \
  const std::vector<std::string> files = ::kvt7::testing::PartPrograms(KVT7_SAMPLES_DIR); \
  ASSERT_FALSE(files.empty()) << "no part programs in " << KVT7_SAMPLES_DIR
#endif

#ifndef _WIN32
inline bool IsRoot() { return ::geteuid() == 0; }
#endif

// The failures the tests provoke, and the system's own text for each, as the
// program shows it (strerror on POSIX systems, FormatMessageW on Windows).
enum class Failure {
  kNoFile,        // the file does not exist
  kNoFolder,      // a folder on the way does not exist
  kFolderOpened,  // a folder's name given as a file to read or write
  kDenied,        // permissions or a read-only file
  kSharing,       // Windows: another handle holds the file without sharing
  kWildcardName,  // a name with "*" or "?" given as a file to read
};

inline std::string SystemText(Failure failure) {
#ifdef _WIN32
  DWORD code = ERROR_ACCESS_DENIED;
  switch (failure) {
    case Failure::kNoFile:
      code = ERROR_FILE_NOT_FOUND;
      break;
    case Failure::kNoFolder:
      code = ERROR_PATH_NOT_FOUND;
      break;
    case Failure::kFolderOpened:
      code = ERROR_ACCESS_DENIED;
      break;
    case Failure::kDenied:
      code = ERROR_ACCESS_DENIED;
      break;
    case Failure::kSharing:
      code = ERROR_SHARING_VIOLATION;
      break;
    case Failure::kWildcardName:
      code = ERROR_INVALID_NAME;
      break;
  }
  return win32::ErrorText(code);
#else
  switch (failure) {
    case Failure::kNoFile:
    case Failure::kNoFolder:
    case Failure::kWildcardName:  // an ordinary character, in a name that is not there
      return "No such file or directory";
    case Failure::kFolderOpened:
      return "Is a directory";
    case Failure::kDenied:
      return "Permission denied";
    case Failure::kSharing:
      break;
  }
  return "Device or resource busy";
#endif
}

// Shows bytes readably in failure messages: CR as \r, LF as \n, others >= 0x7F or
// < 0x20 as \xNN.
inline std::string Escaped(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b < 0x20 || b >= 0x7F || b == '\\') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kvt7::testing
