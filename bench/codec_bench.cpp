// Speed of the display codec on a large GBK-heavy part program, next to a
// plain copy of the same bytes. Prints MB/s (10^6 bytes of the working text per
// second); the best of several runs counts.
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/textview/codecs/gbk_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kTextSize = 50u * 1000u * 1000u;
constexpr int kRuns = 5;

// G-code lines with Chinese comments, breaks CR LF, about half the bytes in
// double-byte characters.
std::string MakeText(const kvt7::ui::GbkCodec& codec) {
  const char16_t* const comments[] = {u"（粗加工：主轴转速一千二百转）",
                                      u"（换刀，检查刀具长度补偿）", u"（精加工外轮廓，进给减半）",
                                      u"（中文注释）"};
  std::vector<std::string> encoded;
  for (const char16_t* comment : comments)
    encoded.push_back(codec.Encode(QString::fromUtf16(comment)));
  std::string text;
  text.reserve(kTextSize + 256);
  char line[96];
  for (unsigned n = 0; text.size() < kTextSize; ++n) {
    const int size = std::snprintf(line, sizeof line, "N%u G01 X%u.%03u Y-%u.%03u F%u", n, n % 500,
                                   n % 1000, n % 300, (n * 7) % 1000, 100 + n % 900);
    text.append(line, static_cast<std::size_t>(size));
    text += encoded[n % encoded.size()];
    text += "\r\n";
  }
  text.resize(kTextSize - 2);
  text += "\r\n";
  return text;
}

template <class Work>
double BestMegabytesPerSecond(std::size_t bytes, Work work) {
  double best = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    work();
    const std::chrono::duration<double> took = Clock::now() - start;
    const double rate = static_cast<double>(bytes) / 1e6 / took.count();
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

int main() {
  const auto build_start = Clock::now();
  const kvt7::ui::GbkCodec& codec = kvt7::ui::GbkCodec::Instance();
  const std::chrono::duration<double, std::milli> build_took = Clock::now() - build_start;

  int characters = 0;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      if (codec.Decode(std::string_view(pair, 2)).size() == 1) ++characters;
    }
  }
  std::printf("tables built in %.1f ms; %d lead/trail pairs show as a character\n",
              build_took.count(), characters);

  const std::string text = MakeText(codec);
  std::size_t high = 0;
  for (const char c : text) high += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
  std::printf("text: %zu bytes, %.0f%% of them in double-byte characters, best of %d runs\n",
              text.size(), 100.0 * static_cast<double>(high) / static_cast<double>(text.size()),
              kRuns);

  // A copy into memory already in use, and one into a new string, which like
  // Decode and Encode pays for fresh pages of the result.
  std::string copy(text.size(), '\0');
  const double copy_rate = BestMegabytesPerSecond(
      text.size(), [&] { std::memcpy(copy.data(), text.data(), text.size()); });
  std::string fresh;
  const double fresh_rate = BestMegabytesPerSecond(text.size(), [&] { fresh = std::string(text); });
  QString shown;
  const double decode_rate =
      BestMegabytesPerSecond(text.size(), [&] { shown = codec.Decode(text); });
  std::string back;
  const double encode_rate =
      BestMegabytesPerSecond(text.size(), [&] { back = codec.Encode(shown); });

  std::printf("memcpy  %8.0f MB/s  (into a buffer in use)\n", copy_rate);
  std::printf("copy    %8.0f MB/s  (into a new string)\n", fresh_rate);
  std::printf("Decode  %8.0f MB/s  (%.0f ms for the text)\n", decode_rate,
              static_cast<double>(text.size()) / 1e3 / decode_rate);
  std::printf("Encode  %8.0f MB/s  (%.0f ms for the text)\n", encode_rate,
              static_cast<double>(text.size()) / 1e3 / encode_rate);
  if (back != text || copy != text || fresh != text) {
    std::fprintf(stderr, "error: the text did not come back byte for byte\n");
    return 1;
  }
  return 0;
}
