// Differential fuzz target: the text box's display codec against the plain
// model, plus the property that decoding then encoding, directly and through
// the text box itself (TMemo), gives the bytes back (a NUL byte as '?': the
// escape of NUL encodes to '?').
//
// Each input is used twice: as bytes, and as UTF-16 text (pairs of bytes,
// low byte first) for the encoder.
#include <QApplication>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/divergence.h"
#include "fuzz/model/gbk_model.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/memo.h"

namespace {

// The longest input whose every byte is checked as a row (see below).
constexpr std::size_t kRowCheckLimit = 4096;

using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;
using kvt7::model::GbkModel;
using kvt7::ui::GbkCodec;

// Code units as bytes, high byte first, for the divergence report.
std::string UnitBytes(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

std::u16string_view Units(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

const kvt7::model::GbkModel* g_model = nullptr;
kvt7::ui::TMemo* g_box = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(*argc, *argv);
  static const kvt7::model::GbkModel model;
  g_model = &model;
  // The box, never shown: what it holds and gives back does not depend on
  // being painted, and painting would cost most of the time.
  static kvt7::ui::TMemo box;
  g_box = &box;
  // Every character a GBK text can show measured once, row by row as the
  // box measures an edited row: later inputs find their advances cached and
  // allocate nothing that outlives them, so that the fuzzer does not take
  // the font caches' growth for leaks.
  std::string row;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      row += static_cast<char>(lead);
      row += static_cast<char>(trail);
    }
    row += "\r\n";
    if (lead % 16 == 0 || lead == 0xFE) {
      box.appendPlainText(GbkCodec::Instance().Decode(row));
      row.clear();
    }
  }
  std::string ascii;
  for (int c = 0; c < 0x100; ++c) ascii += static_cast<char>(c);
  box.appendPlainText(GbkCodec::Instance().Decode(ascii));
  box.clear();
  box.ClearUndoHistory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const GbkCodec& codec = GbkCodec::Instance();

  std::string back(bytes);
  std::replace(back.begin(), back.end(), '\0', '?');
  const QString shown = codec.Decode(bytes);
  ExpectSame("Decode", bytes, UnitBytes(g_model->Decode(bytes)), UnitBytes(Units(shown)));
  ExpectSame("Encode of Decode", bytes, back, codec.Encode(shown));
  // Appended to the empty box, the text keeps its breaks as they are.
  g_box->appendPlainText(shown);
  ExpectSame("the box's bytes", bytes, back, std::string(g_box->Lines().Text()));
  ExpectSame("Encode of the box's text", bytes, back, codec.Encode(g_box->toPlainText()));
  // Emptied again, history and all, and the events the box posted handed
  // out (no event loop runs here): the input leaves next to nothing
  // allocated, so that the fuzzer seldom stops to look for leaks.
  g_box->clear();
  g_box->ClearUndoHistory();
  QCoreApplication::sendPostedEvents();

  // As a display codec, on the input taken as a row (a row holds no CR LF):
  // the characters one by one are those of the whole text, and the start
  // that CharStart gives for a byte decodes to the same characters from there.
  // (Quadratic in the input's size: only inputs of the fuzzer's own length,
  // not whole part programs given as starting inputs.)
  if (bytes.find("\r\n") == std::string_view::npos && size <= kRowCheckLimit) {
    const unsigned char* const begin = data;
    const unsigned char* const end = data + size;
    std::vector<kvt7::ui::DecodedChar> out(2 + size % 5);
    std::vector<std::size_t> starts;
    std::u16string row;
    for (const unsigned char* p = begin; p < end;) {
      const std::size_t n = codec.Decode(p, end, out.data(), out.size());
      ExpectTrue("Decode of a row makes progress", bytes, n > 0 && n <= out.size());
      for (std::size_t i = 0; i < n; ++i) {
        starts.push_back(static_cast<std::size_t>(p - begin));
        row += out[i].escape ? GbkModel::Escape(static_cast<unsigned char>(out[i].code))
                             : static_cast<char16_t>(out[i].code);
        p += out[i].length;
      }
    }
    ExpectSame("Decode of a row", bytes, UnitBytes(g_model->Decode(bytes)), UnitBytes(row));
    for (std::size_t p = 0; p < size; ++p) {
      const auto start = static_cast<std::size_t>(codec.CharStart(begin, begin + p) - begin);
      std::size_t first = 0;
      while (first < starts.size() && starts[first] != start) ++first;
      ExpectTrue("CharStart is a character's start at or before the byte", bytes,
                 first < starts.size() && start <= p && p - start <= 1);
      ExpectSame("decoding from CharStart", bytes,
                 UnitBytes(std::u16string_view(row).substr(first)),
                 UnitBytes(g_model->Decode(bytes.substr(start))));
    }
  }

  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  // Not QString::fromUtf16(), which would take a leading U+FEFF or U+FFFE as
  // a byte-order mark and drop it.
  const QString typed(reinterpret_cast<const QChar*>(units.data()),
                      static_cast<qsizetype>(units.size()));
  ExpectSame("Encode", bytes, g_model->Encode(units), codec.Encode(typed));
  return 0;
}
