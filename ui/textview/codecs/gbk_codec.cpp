#include "ui/textview/codecs/gbk_codec.h"

#include <QChar>
#include <QtGlobal>

#include <cstddef>

#include "core/text/cp936.h"

namespace kvt7::ui {

namespace {

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFE;
constexpr std::size_t kPairTableSize = (kLastLead - kFirstLead + 1) * 256;
constexpr std::size_t kCharTableSize = 0x10000;

constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;

constexpr bool IsLead(unsigned char byte) { return byte >= kFirstLead && byte <= kLastLead; }

constexpr std::size_t PairIndex(unsigned lead, unsigned trail) {
  return (lead - kFirstLead) * 256 + trail;
}

constexpr char16_t Escape(unsigned char byte) { return static_cast<char16_t>(kEscapeBase + byte); }

constexpr bool IsEscape(char16_t unit) { return unit >= kEscapeBase && unit <= kEscapeBase + 0xFF; }

constexpr bool IsBreak(char16_t unit) {
  return unit == kLineFeed || unit == kLineSeparator || unit == kParagraphSeparator;
}

// A character the decoder gave for a pair may stand in the box only when it is
// one plain BMP character that the box keeps as it is.
bool IsUsableCharacter(char16_t unit) {
  return unit != 0xFFFD && !QChar::isSurrogate(unit) && !IsEscape(unit) &&
         QChar::category(char32_t{unit}) != QChar::Other_Control;
}

// Encode() looks a character up in the pair table only when it is not ASCII,
// not a break and not an escape; a pair giving such a character could never
// come back as the same two bytes.
constexpr bool EncodesThroughTable(char16_t unit) {
  return unit >= 0x80 && !IsBreak(unit) && !IsEscape(unit);
}

}  // namespace

const GbkCodec& GbkCodec::Instance() {
  static const GbkCodec codec;
  return codec;
}

GbkCodec::GbkCodec() : pair_to_char_(kPairTableSize, u'\0'), char_to_pair_(kCharTableSize, u'\0') {
  for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
    for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
      const char16_t unit =
          Cp936PairToUnit(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
      if (unit == u'\0' || !IsUsableCharacter(unit)) continue;
      pair_to_char_[PairIndex(lead, trail)] = unit;
      if (EncodesThroughTable(unit) && char_to_pair_[unit] == u'\0') {
        char_to_pair_[unit] = static_cast<char16_t>((lead << 8) | trail);
      }
    }
  }
  // Keep only the pairs that come back as themselves, so that a line the user
  // did not touch is written out byte for byte.
  for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      char16_t& unit = pair_to_char_[PairIndex(lead, trail)];
      if (unit == u'\0') continue;
      if (!EncodesThroughTable(unit) || char_to_pair_[unit] != ((lead << 8) | trail)) {
        unit = u'\0';
      }
    }
  }
}

QString GbkCodec::Decode(std::string_view bytes) const {
  // Every byte gives at most one code unit; room that is never written is
  // never touched, so it costs no memory.
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
  char16_t* out = begin;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  const char16_t* const pairs = pair_to_char_.data();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c == '\r' && end - p >= 2 && p[1] == '\n') {
        *out++ = kLineFeed;
        p += 2;
      } else if (c == '\r' || c == '\n' || c == '\0') {
        *out++ = Escape(c);
        ++p;
      } else {
        *out++ = c;
        ++p;
      }
    } else if (IsLead(c) && end - p >= 2) {
      const unsigned char trail = p[1];
      const char16_t unit = pairs[PairIndex(c, trail)];
      if (unit != u'\0') {
        *out++ = unit;
      } else {
        *out++ = Escape(c);
        *out++ = Escape(trail);
      }
      p += 2;
    } else {
      *out++ = Escape(c);  // 0x80, 0xFF, or a lead byte that ends the text
      ++p;
    }
  }
  text.resize(out - begin);
  return text;
}

std::string GbkCodec::Encode(QStringView text) const {
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  const char16_t* const pairs = char_to_pair_.data();
  // Sizing the bytes exactly first is cheaper than filling and touching room
  // for two bytes per code unit. A surrogate pair counts two here and gives
  // one '?', so the size can only be too large, and the final resize trims it.
  std::size_t size = static_cast<std::size_t>(text.size());
  for (const char16_t* q = p; q < end; ++q) {
    const char16_t unit = *q;
    if (unit < 0x80
            ? unit == kLineFeed
            : pairs[unit] != u'\0' || unit == kParagraphSeparator || unit == kLineSeparator) {
      ++size;
    }
  }
  std::string bytes(size, '\0');
  char* out = bytes.data();
  while (p < end) {
    const char16_t unit = *p++;
    if (unit < 0x80) {
      if (unit == kLineFeed) {
        *out++ = '\r';
        *out++ = '\n';
      } else {
        *out++ = unit == u'\0' ? '?' : static_cast<char>(unit);
      }
    } else if (const char16_t pair = pairs[unit]; pair != u'\0') {
      *out++ = static_cast<char>(pair >> 8);
      *out++ = static_cast<char>(pair & 0xFF);
    } else if (IsEscape(unit)) {
      // The escape of NUL gives '?': typed text never brings a NUL byte in.
      *out++ = unit == kEscapeBase ? '?' : static_cast<char>(unit - kEscapeBase);
    } else if (unit == kParagraphSeparator || unit == kLineSeparator) {
      *out++ = '\r';
      *out++ = '\n';
    } else {
      // A character GBK lacks; a surrogate pair is one character.
      if (QChar::isHighSurrogate(unit) && p < end && QChar::isLowSurrogate(*p)) ++p;
      *out++ = '?';
    }
  }
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

std::size_t GbkCodec::Decode(const unsigned char* p, const unsigned char* end, DecodedChar* out,
                             std::size_t max) const {
  const char16_t* const pairs = pair_to_char_.data();
  std::size_t count = 0;
  while (p < end && count < max) {
    const unsigned char c = *p;
    if (c < 0x80) {
      const bool escape = c == '\r' || c == '\n' || c == '\0';
      out[count++] = DecodedChar{c, 1, escape};
      ++p;
    } else if (IsLead(c) && end - p >= 2) {
      const unsigned char trail = p[1];
      const char16_t unit = pairs[PairIndex(c, trail)];
      if (unit != u'\0') {
        out[count++] = DecodedChar{unit, 2, false};
      } else {
        if (max - count < 2) break;
        out[count++] = DecodedChar{c, 1, true};
        out[count++] = DecodedChar{trail, 1, true, true};
      }
      p += 2;
    } else {
      out[count++] = DecodedChar{c, 1, true};  // 0x80, 0xFF, or a lead byte that ends the row
      ++p;
    }
  }
  return count;
}

const unsigned char* GbkCodec::CharStart(const unsigned char* row_begin,
                                         const unsigned char* p) const {
  const unsigned char* q = p;
  while (q > row_begin && IsLead(q[-1])) --q;
  return (p - q) % 2 == 1 ? p - 1 : p;
}

QString GbkCodec::Name() const { return QStringLiteral("GBK"); }

}  // namespace kvt7::ui
