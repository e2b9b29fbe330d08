// An expression over the rows of a text: what RowRegex finds, rows joined or
// one by one, as UTF-8 or as UTF-16, equals a plain model that decodes each
// row on its own and matches it alone with QRegularExpression, for random
// texts in both encodings, patterns that can and cannot run over a break,
// patterns whose characters differ from their code units, every `from` and
// texts longer than one joined piece; and so do the texts of the groups.
#include <QRegularExpression>
#include <QTest>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/text_store.h"
#include "ui/textview/codecs/display_text.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/codecs/utf8_codec.h"
#include "ui/textview/row_regex.h"

using namespace kvt7;
using namespace kvt7::ui;

namespace {

using Span = RowRegex::Span;

// A match as the bytes it covers and the text of its first group.
struct Found {
  Span span;
  QString group;
  bool operator==(const Found&) const = default;
};

// The model: each row decoded by itself, the pattern matched on it alone,
// every UTF-16 position mapped to its byte.
std::vector<Found> Model(const std::string& text, const DisplayCodec& codec, const QString& pattern,
                         bool match_case, std::size_t from) {
  QRegularExpression regex(pattern, match_case ? QRegularExpression::NoPatternOption
                                               : QRegularExpression::CaseInsensitiveOption);
  std::vector<Found> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find("\r\n", start), text.size());
    QString row;
    std::vector<std::size_t> offsets;
    std::size_t at = start;
    for (const DecodedChar& c :
         DecodeRow(codec, std::string_view(text).substr(start, end - start))) {
      const char32_t code = c.escape ? char32_t{kEscapeBase} + c.code : c.code;
      const QString units = QString::fromUcs4(&code, 1);
      for (qsizetype i = 0; i < units.size(); ++i) offsets.push_back(at);
      row += units;
      at += c.length;
    }
    offsets.push_back(at);
    qsizetype position = 0;
    while (position <= row.size()) {
      const QRegularExpressionMatch m = regex.match(row, position);
      if (!m.hasMatch()) break;
      const qsizetype b = m.capturedStart();
      const qsizetype e = m.capturedEnd();
      // After an empty match: the next character, a pair of surrogates whole.
      position = e > b ? e : e + (e + 1 < row.size() && row[e].isHighSurrogate() ? 2 : 1);
      if (e == b) continue;
      const Span span{offsets[static_cast<std::size_t>(b)], offsets[static_cast<std::size_t>(e)]};
      if (span.first >= from) out.push_back(Found{span, m.captured(1)});
    }
    if (end == text.size()) break;
    start = end + 2;
  }
  return out;
}

std::vector<Found> FoundBy(const RowRegex& regex, const TextStore& store, const DisplayCodec& codec,
                           std::size_t first, std::size_t last, std::size_t from) {
  std::vector<Found> out;
  regex.ForEach(store, codec, first, last, from, [&](Span span, const RowRegex::Match& match) {
    out.push_back(Found{span, match.Captured(1)});
    return true;
  });
  return out;
}

// Random G-code-like bytes: words, numbers, spaces, CR LF and lone breaks,
// NUL, Chinese in the code page, bytes the code page cannot read, letters
// with a case partner outside ASCII (k and the Kelvin sign, s and the long s).
std::string RandomText(std::mt19937& random, bool gbk, std::size_t pieces) {
  using namespace std::string_view_literals;
  static const std::string_view kAscii[] = {
      "G1"sv, " "sv,  "X"sv,  "-10.5"sv, "Y2"sv, "\r\n"sv, "\r\n"sv, "\r\n"sv, "("sv, ")"sv,
      "\n"sv, "\r"sv, "00"sv, "M3"sv,    "g"sv,  "\t"sv,   ";"sv,    "N1"sv,   "k"sv, "\0s"sv};
  static const char* const kGbk[] = {"\xBB\xBB\xB5\xB6", "\xB5", "\x80", "\xFF", "\xB6\xB5"};
  static const char* const kUtf8[] = {"\xE6\x8D\xA2\xE5\x88\x80",
                                      "\xE6\x8D",
                                      "\x80",
                                      "\xF0\x9F\x98\x80",
                                      "\xC3\xBC",
                                      "\xE2\x80\xA8",
                                      "\xE2\x84\xAA",
                                      "\xC5\xBF",
                                      "\xCC\x81"};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) {
    const unsigned pick = random() % 4;
    if (pick == 0) {
      text += gbk ? kGbk[random() % std::size(kGbk)] : kUtf8[random() % std::size(kUtf8)];
    } else {
      text += kAscii[random() % std::size(kAscii)];
    }
  }
  return text;
}

QString Printable(const std::vector<Found>& found) {
  QString out;
  for (const Found& f : found) {
    out += QStringLiteral("[%1,%2)").arg(f.span.first).arg(f.span.second);
    if (!f.group.isEmpty()) out += QStringLiteral("'%1'").arg(f.group);
  }
  return out;
}

}  // namespace

class RowRegexTest : public QObject {
  Q_OBJECT
 private slots:
  void equalsRowByRow_data();
  void equalsRowByRow();
  void takesCodeUnitsAsUtf16();
  void stopsWhenAsked();
  void expand_data();
  void expand();
};

void RowRegexTest::equalsRowByRow_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<bool>("match_case");
  auto row = [](const char* name, const QString& pattern, bool match_case = true) {
    QTest::newRow(name) << pattern << match_case;
  };
  // Joined: the engine may run over a break, and the row is matched again.
  row("coordinates", QStringLiteral("X-?\\d+(?:\\.\\d+)?"));
  row("spaces over breaks", QStringLiteral("\\s+"));
  row("a class without X", QStringLiteral("[^X]+"));
  row("a word then spaces", QStringLiteral("\\d\\s*G"));
  row("row ends", QStringLiteral("\\d$"));
  row("row starts", QStringLiteral("^G|^$"));
  row("words", QStringLiteral("\\b[A-Z]\\d+\\b"), false);
  row("any three", QStringLiteral("[\\s\\S]{3}"));
  row("dots", QStringLiteral(".+"));
  row("empty matches", QStringLiteral("G*"));
  row("Chinese", QStringLiteral("([换刀]+)"));
  row("escapes", QStringLiteral("([\\x{F780}-\\x{F7FF}]+)"));
  row("back reference", QStringLiteral("(\\d)\\1"));
  // What the engine reads as characters: the same at any code unit width.
  row("word characters, without Unicode's", QStringLiteral("(\\w+)"));
  row("a class of all but ASCII", QStringLiteral("([^\\x00-\\x7F]+)"));
  row("the Kelvin sign and the long s, any case", QStringLiteral("(\u212A|\u017F)"), false);
  row("k and s, any case", QStringLiteral("[ks]+"), false);
  row("graphemes", QStringLiteral("(\\X)\\X"));
  row("a character then the row's end", QStringLiteral("(.)$"));
  row("line ends", QStringLiteral("\\R|\\N{2}"));
  row("NUL", QStringLiteral("(\\x00)s"));
  // One by one: what sees past a row's end.
  row("lookahead", QStringLiteral("\\d+(?!\\.)"));
  row("lookbehind", QStringLiteral("(?<=X)-?\\d"));
  row("atomic over a break", QStringLiteral("\\d(?>\\s*)$"));
  row("possessive", QStringLiteral("\\s*+$"));
  row("start of the text", QStringLiteral("\\AG"));
  row("end of the text", QStringLiteral("\\d\\z"));
  row("an option inside", QStringLiteral("(?s)X.+"));
}

void RowRegexTest::equalsRowByRow() {
  QFETCH(QString, pattern);
  QFETCH(bool, match_case);
  RowRegex regex;
  QVERIFY(regex.SetPattern(pattern, match_case));
  QCOMPARE(regex.Bytes(), RowRegex::HasByteEngine());
  std::mt19937 random(20261215);
  for (int round = 0; round < 60; ++round) {
    const bool gbk = round % 2 == 0;
    const DisplayCodec& codec =
        gbk ? static_cast<const DisplayCodec&>(GbkCodec::Instance()) : Utf8Codec::Instance();
    // Two texts are longer than a joined piece of rows.
    const std::string text = RandomText(random, gbk, round % 30 == 29 ? 150000 : 60);
    TextStore store{std::string(text)};
    store.PrepareEdit(text.size() / 3);  // the gap inside the text
    const std::size_t from = round % 3 == 0 ? 0 : random() % (text.size() + 1);
    const std::vector<Found> expected = Model(text, codec, pattern, match_case, from);
    const std::vector<Found> found = FoundBy(regex, store, codec, 0, store.RowCount(), from);
    if (found != expected) {
      QFAIL(qPrintable(QStringLiteral("round %1 from %2:\n found    %3\n expected %4")
                           .arg(round)
                           .arg(from)
                           .arg(Printable(found), Printable(expected))));
    }
    // Any range of rows gives the model's matches in those rows.
    const std::size_t first = random() % store.RowCount();
    const std::size_t last = first + random() % (store.RowCount() - first + 1);
    std::vector<Found> in_rows;
    for (const Found& f : expected) {
      if (store.RowOf(f.span.first) >= first && store.RowOf(f.span.first) < last) {
        in_rows.push_back(f);
      }
    }
    QCOMPARE(Printable(FoundBy(regex, store, codec, first, last, from)), Printable(in_rows));
    // Count gives as many matches in those rows, and the place of one.
    std::vector<Found> all_in_rows;
    for (const Found& f : from == 0 ? expected : Model(text, codec, pattern, match_case, 0)) {
      if (store.RowOf(f.span.first) >= first && store.RowOf(f.span.first) < last) {
        all_in_rows.push_back(f);
      }
    }
    const std::size_t pick = all_in_rows.empty() ? 0 : random() % all_in_rows.size();
    const std::size_t mark = all_in_rows.empty() ? text.size() + 1 : all_in_rows[pick].span.first;
    std::size_t place = 99;
    QCOMPARE(regex.Count(store, codec, first, last, mark, place), all_in_rows.size());
    QCOMPARE(place, all_in_rows.empty() ? 0 : pick + 1);
  }
}

// A pattern that takes one code unit (\C) is matched as UTF-16, where a
// code unit is what it was: a surrogate of 😀, not a byte of its UTF-8.
void RowRegexTest::takesCodeUnitsAsUtf16() {
  RowRegex regex;
  QVERIFY(regex.SetPattern(QStringLiteral("a\\C"), true));
  QVERIFY(!regex.Bytes());
  const std::string text =
      "a\xF0\x9F\x98\x80"
      "b\r\nax";
  TextStore store{std::string(text)};
  QCOMPARE(Printable(FoundBy(regex, store, Utf8Codec::Instance(), 0, store.RowCount(), 0)),
           QStringLiteral("[0,1)[8,10)"));
  std::size_t place = 0;
  QCOMPARE(regex.Count(store, Utf8Codec::Instance(), 0, store.RowCount(), 8, place), 2u);
  QCOMPARE(place, 2u);
}

void RowRegexTest::stopsWhenAsked() {
  RowRegex regex;
  QVERIFY(regex.SetPattern(QStringLiteral("\\d"), true));
  TextStore store{std::string("G1 X2\r\nY3\r\nZ4")};
  bool all = true;
  std::vector<Found> seen;
  all = regex.ForEach(store, GbkCodec::Instance(), 0, store.RowCount(), 0,
                      [&](Span span, const RowRegex::Match&) {
                        seen.push_back(Found{span, {}});
                        return seen.size() < 3;
                      });
  QVERIFY(!all);
  QCOMPARE(Printable(seen), QStringLiteral("[1,2)[4,5)[8,9)"));
}

void RowRegexTest::expand_data() {
  QTest::addColumn<QString>("replacement");
  QTest::addColumn<QString>("expected");
  // The match of (X)(-?)(\d+)( ?) in "X-12": \1 X, \2 -, \3 12, \4 nothing.
  QTest::newRow("groups both ways") << QStringLiteral("\\3$1\\2") << QStringLiteral("12X-");
  QTest::newRow("the whole match") << QStringLiteral("[\\0|$0]") << QStringLiteral("[X-12|X-12]");
  QTest::newRow("a group that took nothing") << QStringLiteral("a\\4b") << QStringLiteral("ab");
  QTest::newRow("a group the pattern lacks") << QStringLiteral("a\\9b") << QStringLiteral("ab");
  QTest::newRow("backslash and dollar")
      << QStringLiteral("\\\\1 $$1 $") << QStringLiteral("\\1 $1 $");
  QTest::newRow("other escapes stay") << QStringLiteral("\\n\\x") << QStringLiteral("\\n\\x");
  QTest::newRow("Chinese and a full-width digit")
      << QStringLiteral("换刀\\１") << QStringLiteral("换刀\\１");
}

void RowRegexTest::expand() {
  QFETCH(QString, replacement);
  QFETCH(QString, expected);
  const QRegularExpression regex(QStringLiteral("(X)(-?)(\\d+)( ?)"));
  const QRegularExpressionMatch match = regex.match(QStringLiteral("X-12"));
  QVERIFY(match.hasMatch());
  QCOMPARE(RowRegex::Expand(replacement, RowRegex::Match(match)), expected);
}

QTEST_GUILESS_MAIN(RowRegexTest)
#include "row_regex_test.moc"
