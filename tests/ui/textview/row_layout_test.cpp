// The places of characters in long rows, kept across edits, against a layout
// made afresh for every question.
#include <QApplication>
#include <QTest>
#include <random>
#include <string>

#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/row_layout.h"
#include "ui/textview/codecs/utf8_codec.h"

using namespace kvt7::ui;

class RowLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void keptMarksAgreeWithAFreshLayout_data();
  void keptMarksAgreeWithAFreshLayout();
};

void RowLayoutTest::keptMarksAgreeWithAFreshLayout_data() {
  QTest::addColumn<bool>("utf8");
  QTest::newRow("GBK") << false;
  QTest::newRow("UTF-8") << true;
}

void RowLayoutTest::keptMarksAgreeWithAFreshLayout() {
  QFETCH(bool, utf8);
  const DisplayCodec& codec = utf8 ? static_cast<const DisplayCodec&>(Utf8Codec::Instance())
                                   : static_cast<const DisplayCodec&>(GbkCodec::Instance());
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  CharMetrics metrics(font);
  RowLayout kept(codec, metrics);
  // Pieces of a long row: ASCII, valid and invalid pairs, lone lead bytes,
  // UTF-8 sequences and their broken halves, tabs.
  const std::string pieces[] = {"X1.5 ",    "\xB5\xB6", "\x81",     "\x81\x7F", "\xE6\xB3\xA8",
                                "\xE6\xB3", "\t",       "\x80\xFF", "Y-2 ",     "\xA8"};
  std::mt19937 random(7);
  std::string row;
  while (row.size() < 3 * RowLayout::kLongRow) row += pieces[random() % std::size(pieces)];
  const RowReader read = [&](std::size_t offset, std::size_t n, std::string& out) {
    out.append(row, offset, n);
  };
  for (int step = 0; step < 200; ++step) {
    // Ask far into the row, so that marks exist past where the next edit goes.
    const double width = kept.Width(0, row.size(), read);
    RowLayout fresh(codec, metrics);
    QCOMPARE(width, fresh.Width(0, row.size(), read));
    for (int probe = 0; probe < 4; ++probe) {
      const double x = width * static_cast<double>(random() % 1000) / 1000.0;
      RowLayout fresh_probe(codec, metrics);
      QCOMPARE(kept.OffsetAt(0, row.size(), read, x), fresh_probe.OffsetAt(0, row.size(), read, x));
    }
    // An edit at a character start: insert or remove a few characters.
    const std::size_t at =
        fresh.OffsetAt(0, row.size(), read, width * static_cast<double>(random() % 1000) / 1000.0);
    if (random() % 2 == 0 || at == row.size()) {
      const std::string& piece = pieces[random() % std::size(pieces)];
      row.insert(at, piece);
      kept.Edited(at, 0, piece.size());
    } else {
      const std::size_t end = std::min(row.size(), at + 1 + random() % 6);
      const std::size_t to =
          fresh.OffsetAt(0, row.size(), read, fresh.XOf(0, row.size(), read, end));
      if (to <= at) continue;
      row.erase(at, to - at);
      kept.Edited(at, to - at, 0);
    }
  }
}

QTEST_MAIN(RowLayoutTest)
#include "row_layout_test.moc"
