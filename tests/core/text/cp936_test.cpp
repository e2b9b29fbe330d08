// The program's code page 936 table, pair by pair against the system's own
// conversion: glibc's iconv on Linux, MultiByteToWideChar under Windows (or
// wine). Every pair must agree exactly, but for those that Windows maps to
// private-use characters and the table leaves without a character.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <cstddef>
#include <cstdio>
#include <string>

#include "core/text/cp936.h"

namespace kvt7 {
namespace {

// The system's character for a pair: one UTF-16 code unit, or 0.
class SystemCp936 {
 public:
#ifdef _WIN32
  char16_t Unit(unsigned char lead, unsigned char trail) const {
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t out[4];
    const int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, in, 2, out, 4);
    return n == 1 ? static_cast<char16_t>(out[0]) : u'\0';
  }
#else
  SystemCp936() : cd_(iconv_open("UTF-16LE", "CP936")) {}
  ~SystemCp936() {
    if (ok()) iconv_close(cd_);
  }
  SystemCp936(const SystemCp936&) = delete;
  SystemCp936& operator=(const SystemCp936&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  char16_t Unit(unsigned char lead, unsigned char trail) const {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8];
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    std::size_t inleft = 2, outleft = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1)) return 0;
    if (inleft != 0 || sizeof out - outleft != 2) return 0;
    return static_cast<char16_t>(out[0] | (out[1] << 8));
  }

 private:
  iconv_t cd_;
#endif
};

std::string Hex(unsigned lead, unsigned trail, char16_t table, char16_t system) {
  char text[64];
  std::snprintf(text, sizeof text, "%02X%02X: table U+%04X, system U+%04X", lead, trail,
                static_cast<unsigned>(table), static_cast<unsigned>(system));
  return text;
}

TEST(Cp936Table, AgreesWithTheSystemPairByPair) {
  SystemCp936 system;
#ifndef _WIN32
  if (!system.ok()) GTEST_SKIP() << "this system's iconv has no CP936";
#endif
  std::size_t pairs = 0, private_use = 0;
  std::string differences;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const auto l = static_cast<unsigned char>(lead), t = static_cast<unsigned char>(trail);
      const char16_t ours = Cp936PairToUnit(l, t), theirs = system.Unit(l, t);
      if (ours != 0) ++pairs;
      if (ours == theirs) continue;
      if (ours == 0 && theirs >= 0xE000 && theirs <= 0xF8FF) {
        ++private_use;
        continue;
      }
      differences += Hex(lead, trail, ours, theirs) + "\n";
    }
  }
  EXPECT_EQ(differences, "");
  EXPECT_EQ(pairs, 21791u);
#ifdef _WIN32
  EXPECT_EQ(private_use, 2149u);  // the pairs Windows maps to private-use characters
#else
  EXPECT_EQ(private_use, 0u);
#endif
}

TEST(Cp936Table, BytesOutsideThePairRangesHaveNoCharacter) {
  struct Row {
    unsigned char lead, trail;
    char16_t unit;
  };
  const Row kRows[] = {
      {0xB5, 0xB6, u'\u5200'},  // 刀
      {0xBE, 0xDF, u'\u5177'},  // 具
      {0x81, 0x40, u'\u4E02'},  // the first pair
      {0xFE, 0x4F, u'\uFA29'},  // the last pair with a character
      {0x80, 0x40, u'\0'},      // 0x80 is not a lead byte
      {0xFF, 0x40, u'\0'},      // nor 0xFF
      {0xB5, 0x3F, u'\0'},      // trails start at 0x40
      {0xB5, 0x7F, u'\0'},      // 0x7F is never a trail
      {0xB5, 0xFF, u'\0'},      // trails end at 0xFE
      {0xAA, 0xA1, u'\0'},      // a user-defined pair, private use on Windows
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(Cp936PairToUnit(row.lead, row.trail), row.unit)
        << std::hex << unsigned{row.lead} << " " << unsigned{row.trail};
  }
}

}  // namespace
}  // namespace kvt7
