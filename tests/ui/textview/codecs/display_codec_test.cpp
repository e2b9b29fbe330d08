// The text box's display codecs decode a row character by character and find
// a character's start from any byte; both must agree with decoding the whole
// row from its start, and typed text must encode back to the same bytes.
#include <QRandomGenerator>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_support.h"
#include "ui/textview/codecs/display_codec.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/codecs/utf8_codec.h"

namespace kvt7::ui {
namespace {

using kvt7::testing::Escaped;

// The codecs work on unsigned bytes, since a plain char of 0x80 or more may be negative. The
// pointer is borrowed from the view and is not ended by a NUL.
const unsigned char* Bytes(std::string_view row) {
  return reinterpret_cast<const unsigned char*>(row.data());
}

// The characters of a row, decoded from its start `max` at a time.
std::vector<DecodedChar> DecodeRow(const DisplayCodec& codec, std::string_view row,
                                   std::size_t max) {
  // `max` must be at least 1 to leave room for a character. Each batch starts where the lengths of
  // the previous one end, so splitting the row into batches must not change the outcome.
  std::vector<DecodedChar> chars;
  std::vector<DecodedChar> out(max);
  const unsigned char* p = Bytes(row);
  const unsigned char* const end = p + row.size();
  while (p < end) {
    const std::size_t n = codec.Decode(p, end, out.data(), max);
    // A codec that returns nothing would otherwise loop here for ever. The bytes left over are
    // then reported by CheckRow() as not covered.
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      chars.push_back(out[i]);
      p += out[i].length;
    }
  }
  return chars;
}

// The characters as the box would hold them: an escape is U+F700 + byte.
QString Text(const std::vector<DecodedChar>& chars) {
  QString text;
  for (const DecodedChar& c : chars) {
    if (c.escape) {
      // The byte 0xE6, for instance, is held as U+F7E6.
      text += QChar(static_cast<char16_t>(0xF700 + c.code));
    } else if (c.code > 0xFFFF) {
      // Characters above U+FFFF take two UTF-16 units: U+1F600 becomes 0xD83D followed by 0xDE00.
      text += QChar(QChar::highSurrogate(c.code));
      text += QChar(QChar::lowSurrogate(c.code));
    } else {
      // Not QString::fromUcs4(), which drops a leading U+FEFF.
      text += QChar(static_cast<char16_t>(c.code));
    }
  }
  return text;
}

QString Esc(unsigned char byte) { return QString(QChar(static_cast<char16_t>(0xF700 + byte))); }
// Reads up to the terminating NUL and takes a leading U+FEFF as a byte-order mark, so expected
// texts with either are built from QChar instead.
QString Units(const char16_t* text) { return QString::fromUtf16(text); }

// Carries the size along, so rows with NUL bytes stay whole. The view is valid only as long as the
// array it points into.
std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// A row decoded from its start: its characters, where each starts, and for
// each byte the index of the character that holds it.
struct Decoded {
  // For the row "G\xE6\xB3\xA8" there are two characters, `starts` is {0, 1} and `holder` is {0,
  // 1, 1, 1}. So starts[holder[p]] is the exact start of the character that byte p belongs to.
  std::vector<DecodedChar> chars;
  std::vector<std::size_t> starts, holder;
};

// Checks that the characters cover the row, that decoding a few at a time
// gives the same, and that CharStart of every byte is the start of a
// character at or before it from which decoding gives the row's characters.
Decoded CheckRow(const DisplayCodec& codec, std::string_view row, std::size_t small_max) {
  Decoded d;
  // A character takes at least one byte, so this limit leaves room for the whole row in one call.
  // The added one keeps the buffer from being empty for an empty row.
  d.chars = DecodeRow(codec, row, row.size() + 1);
  d.holder.resize(row.size());
  const std::string where = " in row " + Escaped(row);
  std::size_t covered = 0;
  for (std::size_t i = 0; i < d.chars.size(); ++i) {
    const DecodedChar& c = d.chars[i];
    // Checked before `holder` is written, because a length running past the row would index beyond
    // its end. An escape stands for exactly one byte.
    if (c.length < 1 || c.length > 4 || (c.escape && c.length != 1) ||
        covered + c.length > row.size()) {
      // qFail() records the failure but does not leave the function. The QVERIFY macros cannot be
      // used here, as they return without a value.
      QTest::qFail(("bad character length" + where).c_str(), __FILE__, __LINE__);
      return d;
    }
    d.starts.push_back(covered);
    for (std::size_t k = 0; k < c.length; ++k) d.holder[covered + k] = i;
    covered += c.length;
  }
  if (covered != row.size()) QTest::qFail(("row not covered" + where).c_str(), __FILE__, __LINE__);
  // Small batches put a call's end between neighbouring characters, so state lost from one call to
  // the next would show as a different text.
  if (Text(DecodeRow(codec, row, small_max)) != Text(d.chars)) {
    QTest::qFail(("a few at a time decodes differently" + where).c_str(), __FILE__, __LINE__);
  }
  const unsigned char* const begin = Bytes(row);
  for (std::size_t p = 0; p < row.size(); ++p) {
    // A result before the row's start wraps round to a huge number, which the test for `start > p`
    // below catches as well.
    const auto start = static_cast<std::size_t>(codec.CharStart(begin, begin + p) - begin);
    const std::string at = " at byte " + std::to_string(p) + where;
    std::size_t first = 0;
    while (first < d.starts.size() && d.starts[first] != start) ++first;
    // The search above looks for the character that begins at `start`. Reaching the end of the
    // list means that CharStart pointed into the middle of one.
    if (start > p || first == d.starts.size()) {
      QTest::qFail(("CharStart gives " + std::to_string(start) + at).c_str(), __FILE__, __LINE__);
      return d;
    }
    const std::vector<DecodedChar> tail(d.chars.begin() + static_cast<std::ptrdiff_t>(first),
                                        d.chars.end());
    // Decoding the rest of the row from `start` must give the same characters as the tail of the
    // full decoding. This is what allows decoding to begin in the middle of a row.
    if (Text(DecodeRow(codec, row.substr(start), row.size() + 1)) != Text(tail)) {
      QTest::qFail(("decoding from CharStart differs" + at).c_str(), __FILE__, __LINE__);
    }
  }
  return d;
}

// Joins `count` pieces drawn with repetition; the list must not be empty. Neighbours can merge
// into new sequences: the cut-short "\xE6\xB3" followed by "\x80" is a whole three-byte character,
// which the pieces alone do not contain.
std::string RandomRow(QRandomGenerator& random, const std::vector<std::string>& pieces,
                      std::size_t count) {
  std::string row;
  for (std::size_t i = 0; i < count; ++i) {
    row += pieces[random.bounded(static_cast<quint32>(pieces.size()))];
  }
  return row;
}

// Pieces of UTF-8 rows, well-formed and not.
const std::vector<std::string>& Utf8Pieces() {
  static const std::vector<std::string> pieces{"G",
                                               "1",
                                               " ",
                                               "\t",
                                               "\r",
                                               "\n",
                                               "\xE6\xB3\xA8",
                                               "\xC2\xB0",
                                               "\xF0\x9F\x98\x80",
                                               "\xE6\xB3",
                                               "\xF0\x9F",
                                               "\x80",
                                               "\xBF",
                                               "\xC0\xAF",
                                               "\xED\xA0\x80",
                                               "\xF4\x90\x80\x80",
                                               "\xEF\x9C\x80",
                                               "\xE2\x80\xA8",
                                               "\xEF\xBB\xBF",
                                               "\xFF",
                                               "\xB5\xB6",
                                               "\xE0\xA0"};
  return pieces;
}

// Pieces of GBK rows. A single lead byte such as "\xB5" can take the first byte of the next piece
// as its second, so the same piece is split differently from row to row.
const std::vector<std::string>& GbkPieces() {
  static const std::vector<std::string> pieces{
      "G",        "1",        " ",    "\r",   "\n",   "\xB5\xB6", "\xD6\xD0", "\xB5",
      "\x81\x7F", "\xA1\x40", "\x80", "\xFF", "\xFE", "\x81\x30", "\xAA\xA1"};
  return pieces;
}

}  // namespace

// Tables pin down expected texts, bytes and starts, while the random rows check rules that hold
// for any input. The row tests end in CheckUtf8Row() or CheckGbkRow(), which both begin with the
// shared CheckRow() and then add what is particular to their encoding.
class DisplayCodecTest : public QObject {
  Q_OBJECT

 private slots:
  void utf8Decode_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("text");
    // Tab, 0x01 and 0x7F stay ordinary characters. Only CR, LF and NUL among the control bytes
    // tested here become escapes, in a row further down.
    QTest::newRow("ascii") << QByteArray("G01 X1\t;\x01\x7F")
                           << QStringLiteral("G01 X1\t;\x01\x7F");
    QTest::newRow("chinese") << QByteArray("; \xE6\xB3\xA8\xE9\x87\x8A") << Units(u"; 注释");
    QTest::newRow("two and four bytes")
        << QByteArray("\xC2\xB0\xF0\x9F\x98\x80") << Units(u"°\U0001F600");
    // The mark is kept as a character, so that the row's first three bytes are not lost when the
    // text is encoded again.
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBFG0") << (QChar(char16_t{0xFEFF}) + QStringLiteral("G0"));
    QTest::newRow("cut short by the row's end")
        << QByteArray("G\xE6\xB3") << (u'G' + Esc(0xE6) + Esc(0xB3));
    // Each byte of the broken sequence becomes an escape of its own, and the "G" that broke it is
    // still read as a character.
    QTest::newRow("cut short by ascii")
        << QByteArray("\xE6\xB3G") << (Esc(0xE6) + Esc(0xB3) + u'G');
    // Only the first 0xE6 is escaped. Decoding resumes at the very next byte, which begins a whole
    // character.
    QTest::newRow("cut short by a lead")
        << QByteArray("\xE6\xE6\xB3\xA8") << (Esc(0xE6) + Units(u"注"));
    QTest::newRow("lone continuation") << QByteArray("\x80\xBF") << (Esc(0x80) + Esc(0xBF));
    // These sequences have the shape of UTF-8 but use more bytes than the character needs.
    // Accepting them would lose bytes, since encoding gives the shortest form.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF\xE0\x80\xAF")
                              << (Esc(0xC0) + Esc(0xAF) + Esc(0xE0) + Esc(0x80) + Esc(0xAF));
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << (Esc(0xED) + Esc(0xA0) + Esc(0x80));
    QTest::newRow("above U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80") << (Esc(0xF4) + Esc(0x90) + Esc(0x80) + Esc(0x80));
    QTest::newRow("gbk bytes") << QByteArray("\xB5\xB6") << (Esc(0xB5) + Esc(0xB6));
    // The size is given because the array would otherwise end at the NUL.
    QTest::newRow("cr, lf and nul")
        << QByteArray("\r\n\0", 3) << (Esc(0x0D) + Esc(0x0A) + Esc(0x00));
    // Characters that would encode to other bytes are escapes.
    QTest::newRow("the escapes' own range")
        << QByteArray("\xEF\x9C\x80\xEF\x9F\xBF")
        << (Esc(0xEF) + Esc(0x9C) + Esc(0x80) + Esc(0xEF) + Esc(0x9F) + Esc(0xBF));
    // Encode() writes both separators as CR LF, as the "breaks" row below shows, so as plain
    // characters these six bytes would come back as four.
    QTest::newRow("line and paragraph separator")
        << QByteArray("\xE2\x80\xA8\xE2\x80\xA9")
        << (Esc(0xE2) + Esc(0x80) + Esc(0xA8) + Esc(0xE2) + Esc(0x80) + Esc(0xA9));
    // U+F6FF and U+F800 lie just outside U+F700 to U+F7FF and must therefore stay ordinary
    // characters.
    QTest::newRow("around the escapes' range")
        << QByteArray("\xEF\x9B\xBF\xEF\xA0\x80") << Units(u"\uF6FF\uF800");
  }

  void utf8Decode() {
    QFETCH(QByteArray, row);
    QFETCH(QString, text);
    const Utf8Codec& codec = Utf8Codec::Instance();
    QCOMPARE(Text(DecodeRow(codec, View(row), 64)), text);
    // The way back must restore the row byte for byte. Rows with a NUL are left out because its
    // escape encodes to '?'.
    if (!row.contains('\0')) QCOMPARE(codec.Encode(text), std::string(View(row)));
  }

  void utf8Encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("typed chinese")
        << Units(u"G0 (刀具)") << QByteArray("G0 (\xE5\x88\x80\xE5\x85\xB7)");
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the "\x80" before it. The next row is split for the same reason.
    QTest::newRow("emoji") << Units(u"a\U0001F600b")
                           << QByteArray(
                                  "a\xF0\x9F\x98\x80"
                                  "b");
    QTest::newRow("no-break space") << Units(u"X\u00A01")
                                    << QByteArray(
                                           "X\xC2\xA0"
                                           "1");
    // A line feed and both Unicode separators are written as CR LF. A carriage return typed alone,
    // in the next row, stays a single byte.
    QTest::newRow("breaks") << Units(u"a\nb\u2028c\u2029d") << QByteArray("a\r\nb\r\nc\r\nd");
    QTest::newRow("cr typed") << QStringLiteral("a\rb") << QByteArray("a\rb");
    // A surrogate without its partner has no UTF-8 form and becomes '?'; the characters around it
    // are kept.
    QTest::newRow("lone high surrogate")
        << (u'a' + QString(QChar(char16_t{0xD83D})) + u'b') << QByteArray("a?b");
    QTest::newRow("lone low surrogate")
        << (QString(QChar(char16_t{0xDE00})) + u'b') << QByteArray("?b");
    QTest::newRow("nul") << QString(QChar(u'\0')) << QByteArray("?");
    // An escape encodes to the single byte it stands for, so U+F7E6 gives 0xE6. The escape of NUL
    // is the exception and gives '?'.
    QTest::newRow("escapes") << (Esc(0x00) + Esc(0x41) + Esc(0x0D) + Esc(0xE6) + Esc(0xB3) +
                                 Esc(0xFF))
                             << QByteArray("?A\r\xE6\xB3\xFF");
  }

  void utf8Encode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const std::string encoded = Utf8Codec::Instance().Encode(text);
    QVERIFY2(encoded == View(bytes), Escaped(encoded).c_str());
  }

  // From every byte of a row: the exact start with the row's end, and a start
  // from which decoding is the same without it.
  void utf8CharStart_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("chinese") << QByteArray("; \xE6\xB3\xA8\xE9\x87\x8A");
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    QTest::newRow("cut short at the end") << QByteArray("G\xF0\x9F\x98");
    QTest::newRow("cut short in the middle") << QByteArray("\xF0\x9F\x98G\xE6\xB3");
    // Five continuation bytes in a row are more than the three that can follow a lead, so those
    // beyond any lead's reach must be starts of their own.
    QTest::newRow("runs of continuation bytes")
        << QByteArray("\x80\x80\x80\x80\x80\xE6\xB3\xA8\x80");
    QTest::newRow("escaped characters") << QByteArray("\xEF\x9C\x80\xE2\x80\xA8");
    QTest::newRow("gbk bytes") << QByteArray("\xB5\xB6\xD6\xD0");
  }

  void utf8CharStart() {
    QFETCH(QByteArray, row);
    CheckUtf8Row(View(row));
  }

  void utf8RandomRows() {
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    QRandomGenerator random(8);
    for (int run = 0; run < 3000; ++run) {
      // The upper bound is exclusive: a row has 1 to 11 pieces.
      const std::string row = RandomRow(random, Utf8Pieces(), random.bounded(1u, 12u));
      // A failed QVERIFY2 in the helper returns from the helper only; the loop goes on.
      CheckUtf8Row(row);
      if (row.find('\0') == std::string::npos) {
        const std::string back = Utf8Codec::Instance().Encode(
            Text(DecodeRow(Utf8Codec::Instance(), row, row.size() + 1)));
        QVERIFY2(back == row, ("does not come back: " + Escaped(row)).c_str());
      }
    }
  }

  // GBK: the characters of a row are those of the whole-text decoding.
  void gbkRows_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("comment") << QByteArray("G0 (\xB5\xB6\xBE\xDF)");
    // The lead byte has no second byte here, as the row ends after it.
    QTest::newRow("lead at the end") << QByteArray("G1\xB5");
    QTest::newRow("invalid pairs") << QByteArray("\x81\x7F\xAA\xA1\x81\x30");
    QTest::newRow("lead before cr and lf") << QByteArray("\xB5\r\xB5\n");
    QTest::newRow("lead before nul") << QByteArray("\xB5\0G", 3);
    // Pairs are formed from the row's start: bytes 0 and 1, then 2 and 3. The last byte is left
    // without a partner.
    QTest::newRow("run of leads") << QByteArray("\xB5\xB5\xB5\xB6\xB5");
    QTest::newRow("0x80 and 0xFF") << QByteArray("\x80\xB5\xFF\xFF");
  }

  void gbkRows() {
    QFETCH(QByteArray, row);
    CheckGbkRow(View(row));
  }

  void gbkRandomRows() {
    QRandomGenerator random(936);
    for (int run = 0; run < 3000; ++run) {
      CheckGbkRow(RandomRow(random, GbkPieces(), random.bounded(1u, 12u)));
    }
  }

  // CharStart counts the lead bytes before a byte: an odd count makes it a
  // second byte.
  void gbkCharStart_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("start");
    // One lead byte stands directly before byte 2, an odd count, so byte 2 is a second byte and
    // its character starts at 1.
    QTest::newRow("trail of a pair") << QByteArray("G\xB5\xB6") << 2 << 1;
    QTest::newRow("ascii trail") << QByteArray("\x81\x30") << 1 << 0;
    // A pair that is no valid character is still stepped over as a pair, so the answer is the lead
    // byte, not the second byte's own escape.
    QTest::newRow("invalid pair's second byte") << QByteArray("\x81\x7F") << 1 << 0;
    // Two leads precede byte 2, an even count, so it starts a character itself. Three precede byte
    // 3 in the next row, which makes it the second byte of the pair at 2.
    QTest::newRow("third lead of a run") << QByteArray("\xB5\xB5\xB5\xB6") << 2 << 2;
    QTest::newRow("fourth lead of a run") << QByteArray("\xB5\xB5\xB5\xB6") << 3 << 2;
    // 0xFF is no lead byte, so it ends the count at zero and byte 2 is its own start, although a
    // lead comes earlier in the row.
    QTest::newRow("after 0xFF") << QByteArray("\xB5\xFF\xB5") << 2 << 2;
    // The count has to stop at the row's first byte; with the one lead there it is odd.
    QTest::newRow("from the row's start") << QByteArray("\xB6\xB5") << 1 << 0;
  }

  void gbkCharStart() {
    QFETCH(QByteArray, row);
    QFETCH(int, byte);
    QFETCH(int, start);
    const unsigned char* const begin = Bytes(View(row));
    QCOMPARE(GbkCodec::Instance().CharStart(begin, begin + byte) - begin, start);
  }

 private:
  // With the row's end CharStart is exact; without it, it may give the first
  // byte of a sequence that turns out cut short instead of an escape's own.
  void CheckUtf8Row(std::string_view row) {
    const Utf8Codec& codec = Utf8Codec::Instance();
    // One character at a time is the hardest split and works for UTF-8, where each escape can be
    // decoded by itself.
    const Decoded d = CheckRow(codec, row, 1);
    const unsigned char* const begin = Bytes(row);
    const unsigned char* const end = begin + row.size();
    for (std::size_t p = 0; p < row.size(); ++p) {
      const auto exact = static_cast<std::size_t>(codec.CharStart(begin, begin + p, end) - begin);
      const auto start = static_cast<std::size_t>(codec.CharStart(begin, begin + p) - begin);
      const std::string at = " at byte " + std::to_string(p) + " in row " + Escaped(row);
      // `holder` leads from the byte to its character and `starts` from there to the offset, so
      // this holds CharStart to the decoding made from the row's start.
      QVERIFY2(exact == d.starts[d.holder[p]],
               ("CharStart with the row's end gives " + std::to_string(exact) + at).c_str());
      // In "G\xF0\x9F\x98" byte 3 is an escape starting at 3, but without the end CharStart may
      // answer 1, where the lead stands. That is accepted because both are escapes and the
      // distance, 2, is within the 3 bytes that can follow a lead.
      QVERIFY2(start == exact || (d.chars[d.holder[p]].escape && p - start <= 3 &&
                                  d.chars[d.holder[start]].escape),
               ("CharStart gives " + std::to_string(start) + at).c_str());
    }
  }

  // Exact, but for the second escape of an invalid pair, which cannot be
  // decoded alone: there it is the pair's first byte, a lead byte.
  void CheckGbkRow(std::string_view row) {
    const GbkCodec& codec = GbkCodec::Instance();
    // Batches of two leave room for both escapes of an invalid pair, whose second one cannot be
    // decoded alone.
    const Decoded d = CheckRow(codec, row, 2);
    // A row holds no CR LF (the whole-text Decode() makes it a break).
    if (row.find("\r\n") == std::string_view::npos) {
      // The whole-text decoder serves as a second opinion on the characters, apart from the checks
      // CheckRow() makes of the row decoder against itself.
      QVERIFY2(Text(d.chars) == codec.Decode(row),
               ("differs from Decode(): " + Escaped(row)).c_str());
    }
    const unsigned char* const begin = Bytes(row);
    for (std::size_t p = 0; p < row.size(); ++p) {
      const auto start = static_cast<std::size_t>(codec.CharStart(begin, begin + p) - begin);
      const std::size_t i = d.holder[p];
      // For "\x81\x7F" and p = 1, CharStart gives 0 while the second escape starts at 1. The
      // exception applies only if both characters are escapes and the byte at `start` lies in the
      // lead range 0x81 to 0xFE.
      const bool second_of_pair = start + 1 == p && i > 0 && d.chars[i].escape &&
                                  d.chars[i - 1].escape && begin[start] >= 0x81 &&
                                  begin[start] <= 0xFE;
      QVERIFY2(start == d.starts[i] || second_of_pair,
               ("CharStart gives " + std::to_string(start) + " at byte " + std::to_string(p) +
                " in row " + Escaped(row))
                   .c_str());
    }
    // Every byte comes back but NUL, whose escape encodes to '?'.
    std::string back(row);
    // The expected bytes are changed in the same way, so rows with a NUL can be compared too
    // instead of being skipped as in the UTF-8 test.
    std::replace(back.begin(), back.end(), '\0', '?');
    QVERIFY2(codec.Encode(Text(d.chars)) == back, ("does not come back: " + Escaped(row)).c_str());
  }
};

}  // namespace kvt7::ui

QTEST_MAIN(kvt7::ui::DisplayCodecTest)
#include "display_codec_test.moc"
