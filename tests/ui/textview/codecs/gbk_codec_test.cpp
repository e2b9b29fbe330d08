// The display codec must give back every byte of the working text after a
// trip through the real text box (TMemo), valid GBK or not; only the escape
// of a NUL byte encodes to '?', since typed text brings no NUL in.
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/text/code_page.h"
#include "core/text/line_breaks.h"
#include "testing/test_support.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {
namespace {

using kvt7::testing::Escaped;

std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// What encoding the decoded text of `bytes` gives: the bytes, a NUL byte
// excepted, whose escape encodes to '?' (typed text brings no NUL in).
std::string EncodedBack(std::string_view bytes) {
  std::string back(bytes);
  std::replace(back.begin(), back.end(), '\0', '?');
  return back;
}

QString Units(const char16_t* text) { return QString::fromUtf16(text); }

QString Esc(unsigned char byte) {
  return QString(QChar(static_cast<char16_t>(kEscapeBase + byte)));
}

// Code units as U+XXXX, for failure messages.
QString Hex(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (!out.isEmpty()) out += u' ';
    out += QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QChar(u'0')).toUpper();
  }
  return out;
}

// Empty when equal; otherwise where the bytes first differ, with some
// context on both sides.
std::string ByteDiff(std::string_view expected, std::string_view actual) {
  const auto mismatch =
      std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const auto at = static_cast<std::size_t>(mismatch.first - expected.begin());
  if (at == expected.size() && at == actual.size()) return {};
  const std::size_t from = at < 16 ? 0 : at - 16;
  return "first difference at byte " + std::to_string(at) + " (expected " +
         std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) +
         ")\n   expected ..." + Escaped(expected.substr(from, 48)) + "...\n   got      ..." +
         Escaped(actual.substr(std::min(from, actual.size()), 48)) + "...";
}

}  // namespace

class GbkCodecTest : public QObject {
  Q_OBJECT

 private:
  // What the box gives back as text after it was given the decoded text of
  // `bytes`; the bytes it holds then are in `held`. Appended to an empty box,
  // the text comes in with its breaks as they are (a lone CR or LF stays).
  std::string ThroughBox(std::string_view bytes, std::string* held = nullptr) {
    const GbkCodec& codec = GbkCodec::Instance();
    box_.clear();
    box_.ClearUndoHistory();
    box_.appendPlainText(codec.Decode(bytes));
    if (held != nullptr) *held = std::string(box_.Lines().Text());
    return codec.Encode(box_.toPlainText());
  }

  TMemo box_;

 private slots:
  void decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QChar nl(u'\n');
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii and controls") << QByteArray("G01 X-1.5 F200\t;\x01\x1F\x7F")
                                        << QStringLiteral("G01 X-1.5 F200\t;\x01\x1F\x7F");
    QTest::newRow("cr lf") << QByteArray("G1\r\nG2\r\n")
                           << (QStringLiteral("G1") + nl + QStringLiteral("G2") + nl);
    QTest::newRow("chinese comment")
        << QByteArray("\xA3\xA8\xD6\xD0\xCE\xC4\xD7\xA2\xCA\xCD\xA3\xA9") << Units(u"（中文注释）");
    QTest::newRow("g-code line with comment")
        << QByteArray("M03 S1200(\xD6\xF7\xD6\xE1\xD7\xAA\xCB\xD9)\r\n")
        << (Units(u"M03 S1200(主轴转速)") + nl);
    QTest::newRow("lone cr") << QByteArray("a\rb") << (u'a' + Esc(0x0D) + u'b');
    QTest::newRow("lone lf") << QByteArray("a\nb") << (u'a' + Esc(0x0A) + u'b');
    QTest::newRow("lf cr") << QByteArray("\n\r") << (Esc(0x0A) + Esc(0x0D));
    QTest::newRow("cr cr lf") << QByteArray("\r\r\n") << (Esc(0x0D) + nl);
    QTest::newRow("lead before cr lf")
        << QByteArray("\xB5\r\nG1") << (Esc(0xB5) + Esc(0x0D) + Esc(0x0A) + QStringLiteral("G1"));
    QTest::newRow("lead before lf")
        << QByteArray("\xB5\nG1") << (Esc(0xB5) + Esc(0x0A) + QStringLiteral("G1"));
    QTest::newRow("lead at end") << QByteArray("G1\xB5") << (QStringLiteral("G1") + Esc(0xB5));
    QTest::newRow("lead before nul") << QByteArray("\xB5\0G", 3) << (Esc(0xB5) + Esc(0x00) + u'G');
    QTest::newRow("nul") << QByteArray("a\0b", 3) << (u'a' + Esc(0x00) + u'b');
    QTest::newRow("0x80 and 0xFF") << QByteArray("\x80\xFF") << (Esc(0x80) + Esc(0xFF));
    QTest::newRow("0x80 before a pair") << QByteArray("\x80\xB5\xB6") << (Esc(0x80) + Units(u"刀"));
    QTest::newRow("lead then digit") << QByteArray("\xB5\x31") << (Esc(0xB5) + Esc(0x31));
    QTest::newRow("lead then 0x7F") << QByteArray("\xB5\x7F") << (Esc(0xB5) + Esc(0x7F));
    QTest::newRow("lead then 0xFF") << QByteArray("\xB5\xFF") << (Esc(0xB5) + Esc(0xFF));
    QTest::newRow("four-byte start")
        << QByteArray("\x81\x30\x81\x30") << (Esc(0x81) + Esc(0x30) + Esc(0x81) + Esc(0x30));
    QTest::newRow("pair takes a lead as trail")
        << QByteArray("\xB5\xB5\xB6") << (Units(u"档") + Esc(0xB6));
  }

  void decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const GbkCodec& codec = GbkCodec::Instance();
    const QString decoded = codec.Decode(View(bytes));
    QVERIFY2(decoded == text, qPrintable(QStringLiteral("got ") + Hex(decoded) +
                                         QStringLiteral(", expected ") + Hex(text)));
    const std::string back = codec.Encode(decoded);
    const std::string expected = EncodedBack(View(bytes));
    QVERIFY2(back == expected, ByteDiff(expected, back).c_str());
  }

  void encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("typed chinese") << Units(u"刀具") << QByteArray("\xB5\xB6\xBE\xDF");
    QTest::newRow("typed comment")
        << Units(u"G0 X1（主轴转速）")
        << QByteArray("G0 X1\xA3\xA8\xD6\xF7\xD6\xE1\xD7\xAA\xCB\xD9\xA3\xA9");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
    QTest::newRow("paragraph separator") << Units(u"a\u2029b") << QByteArray("a\r\nb");
    QTest::newRow("line separator") << Units(u"a\u2028b") << QByteArray("a\r\nb");
    QTest::newRow("cr typed") << QStringLiteral("a\rb") << QByteArray("a\rb");
    QTest::newRow("emoji") << Units(u"a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("no-break space") << Units(u"X\u00A01") << QByteArray("X?1");
    QTest::newRow("lone surrogate") << Units(u"a\xD83D") + u'b' << QByteArray("a?b");
    QTest::newRow("nul") << QString(QChar(u'\0')) << QByteArray("?");
    QTest::newRow("escape of nul") << (u'a' + Esc(0x00) + u'b') << QByteArray("a?b");
    QTest::newRow("escapes") << (Esc(0x01) + Esc(0x0D) + Esc(0x0A) + Esc(0x41) + Esc(0x80) +
                                 Esc(0xB5) + Esc(0xFF))
                             << QByteArray("\x01\r\nA\x80\xB5\xFF", 7);
  }

  void encode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const std::string encoded = GbkCodec::Instance().Encode(text);
    QVERIFY2(encoded == View(bytes), ByteDiff(View(bytes), encoded).c_str());
  }

  // Every two bytes that start with a lead byte show as one character that
  // encodes back to them, or as two escapes.
  void everyPair() {
    const GbkCodec& codec = GbkCodec::Instance();
    int characters = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0; trail <= 0xFF; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const std::string_view bytes(pair, 2);
        const QString text = codec.Decode(bytes);
        const QString escapes =
            Esc(static_cast<unsigned char>(lead)) + Esc(static_cast<unsigned char>(trail));
        const QString where = QStringLiteral("pair %1").arg(lead * 256 + trail, 4, 16);
        if (text.size() == 1) {
          ++characters;
          QVERIFY2(trail >= 0x40 && trail != 0x7F && trail != 0xFF, qPrintable(where));
          QVERIFY2(!text.front().isSurrogate() && text.front() != QChar::ReplacementCharacter &&
                       text.front().unicode() >= 0x80,
                   qPrintable(where + QStringLiteral(" gives ") + Hex(text)));
        } else {
          QVERIFY2(text == escapes, qPrintable(where + QStringLiteral(" gives ") + Hex(text)));
        }
        QVERIFY2(codec.Encode(text) == EncodedBack(bytes),
                 qPrintable(where + QStringLiteral(" does not come back")));
      }
    }
    qInfo("%d of 23940 lead/trail pairs show as a character", characters);
    // Every pair of the code page 936 table shows as its character.
    QCOMPARE(characters, 21791);
  }

  // What the box gives back at the end of the text, with and without a final
  // break.
  void box_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one break") << QByteArray("\r\n");
    QTest::newRow("two breaks") << QByteArray("\r\n\r\n");
    QTest::newRow("final break") << QByteArray("G1 X1\r\nG2(\xB5\xB6)\r\n");
    QTest::newRow("no final break") << QByteArray("G1 X1\r\nG2(\xB5\xB6)");
    QTest::newRow("lone cr and lf") << QByteArray("\rG1\n\n\r");
    QTest::newRow("lead before cr lf") << QByteArray("(\xB5\r\n)\xB5");
  }

  void box() {
    QFETCH(QByteArray, bytes);
    std::string held;
    const std::string back = ThroughBox(View(bytes), &held);
    QVERIFY2(back == View(bytes), ByteDiff(View(bytes), back).c_str());
    QVERIFY2(held == View(bytes), ByteDiff(View(bytes), held).c_str());
  }

  // The escape of NUL, however it reaches the box, never puts a NUL byte in
  // the working text: set, appended, typed, pasted as text.
  void escapeOfNulGivesNoNul() {
    const QString text = u'G' + Esc(0x00) + u'1';
    box_.setPlainText(text);
    QCOMPARE(std::string(box_.Lines().Text()), std::string("G?1"));
    box_.clear();
    box_.appendPlainText(text);
    QCOMPARE(std::string(box_.Lines().Text()), std::string("G?1"));
    box_.clear();
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(&box_, &typed);
    QCOMPARE(std::string(box_.Lines().Text()), std::string("G?1"));
    box_.clear();
    QApplication::clipboard()->setText(text);
    box_.Paste();
    QCOMPARE(std::string(box_.Lines().Text()), std::string("G?1"));
  }

  // Random bytes, heavy in the bytes that can go wrong, shown and read back.
  void randomTextThroughBox() {
    constexpr quint32 kRandomStart = 936;
    constexpr int kRuns = 3000;
    QRandomGenerator random(kRandomStart);
    const auto pick = [&random](unsigned low, unsigned high) {
      return static_cast<char>(random.bounded(low, high + 1));
    };
    for (int run = 0; run < kRuns; ++run) {
      std::string bytes;
      const int length = random.bounded(0, 400);
      while (static_cast<int>(bytes.size()) < length) {
        const int kind = random.bounded(0, 100);
        if (kind < 12) {
          bytes += '\r';
        } else if (kind < 24) {
          bytes += '\n';
        } else if (kind < 32) {
          bytes += "\r\n";
        } else if (kind < 50) {
          bytes += pick(0x81, 0xFE);  // a lead byte before whatever comes next
        } else if (kind < 65) {
          bytes += pick(0x81, 0xFE);  // most such pairs are characters
          bytes += pick(0x40, 0xFE);
        } else if (kind < 70) {
          bytes += '\x80';
        } else if (kind < 75) {
          bytes += '\xFF';
        } else {
          bytes += pick(0x01, 0x7F);
        }
      }
      const std::string normalized = NormalizeBreaks(bytes, CodePage::kGbk936);
      // The working text's breaks are CR LF; a lone CR or LF must survive too.
      const std::pair<const char*, const std::string*> inputs[] = {{"normalised", &normalized},
                                                                   {"as generated", &bytes}};
      for (const auto& [kind_name, expected] : inputs) {
        const std::string back = ThroughBox(*expected);
        if (back != *expected) {
          QFAIL(("run " + std::to_string(run) + " from random start value " +
                 std::to_string(kRandomStart) + ", " + kind_name + ": " +
                 ByteDiff(*expected, back) + "\n   input " + Escaped(*expected))
                    .c_str());
        }
      }
    }
  }
};

}  // namespace kvt7::ui

QTEST_MAIN(kvt7::ui::GbkCodecTest)
#include "gbk_codec_test.moc"
