// Small helpers shared by the tests: a temporary folder, whole-file reads
// and writes, and byte strings written with escapes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/single_step.h"

namespace kvt7::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvt7test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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
// Skips the test, with the reason, when the folder of real part programs is
// absent (a clone without ../shared); fails it when the folder holds none.
#define KVT7_REQUIRE_SAMPLES(files)                                                          \
  if (!std::filesystem::is_directory(KVT7_SAMPLES_DIR)) {                                    \
    GTEST_SKIP() << "no folder of real part programs at " KVT7_SAMPLES_DIR                   \
                    "; configure with -DKVT7_SAMPLES_DIR=DIR to use them";                   \
  }                                                                                          \
  const std::vector<std::string> files = ::kvt7::testing::PartPrograms(KVT7_SAMPLES_DIR); \
  ASSERT_FALSE(files.empty()) << "no part programs in " KVT7_SAMPLES_DIR
#endif

inline bool IsRoot() { return ::geteuid() == 0; }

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
