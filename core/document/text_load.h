// A whole text made ready for the text store, and a file loaded into one, in
// steps of a bounded number of bytes: a caller on an event loop does a step
// per turn, shows how far it got and may stop between any two steps, which
// leaves the working text as it was.
//
//   PreparedText  bytes -> breaks normalised and rows indexed in one pass
//   TextLoad      a file -> read in chunks (NUL check and code page on the
//                 way) -> a PreparedText
//
// Whole-text loads and replacements run the same steps to the end at once,
// so there is one implementation of each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/document/text_store.h"
#include "core/text/break_splitter.h"
#include "core/text/code_page.h"

namespace kvt7 {

namespace detail {

// The longest row seen so far, as rows are indexed: told the start of each
// row a CR LF opens.
struct LongestSoFar {
  std::size_t last_start = 0;  // the start of the row not yet ended
  std::size_t start = 0;
  std::size_t size = 0;
  void Ended(std::size_t next_start) {
    const std::size_t row = next_start - 2 - last_start;
    if (row > size) {
      size = row;
      start = last_start;
    }
    last_start = next_start;
  }
  // The longest row's start and size (the first of equal ones), the last
  // row, which ends at `text_size`, included.
  std::pair<std::size_t, std::size_t> WithLast(std::size_t text_size) const {
    const std::size_t last = text_size - std::min(last_start, text_size);
    if (last > size) return {last_start, last};
    return {start, size};
  }
};

}  // namespace detail

// Bytes whose breaks are made CR LF and whose rows are indexed. A text
// whose breaks are already CR LF is taken as it is: the one pass over it
// checks the breaks and indexes the rows together. Otherwise the text is
// normalised into a new string, indexed as each piece is written, the
// breaks that stood otherwise noted (BreakNotes in text_store.h), and the
// bytes given are released at the end.
class PreparedText {
 public:
  PreparedText(std::string&& bytes, CodePage cp);
  PreparedText(PreparedText&&) noexcept;
  PreparedText& operator=(PreparedText&&) noexcept;
  ~PreparedText();

  // Works through about `budget` more bytes; true once the text is ready.
  bool Step(std::size_t budget);
  bool Ready() const;
  // How far the work got, 0..1.
  double Fraction() const;
  // The ready text's size.
  std::size_t size() const;
  // The ready text's bytes, valid until it is taken.
  std::string_view Text() const;
  // The ready text's longest row in bytes (the first of equal ones): its
  // start and size, found as the rows were indexed.
  std::pair<std::size_t, std::size_t> LongestRow() const;

  // The ready text and its row starts (the offset just past every CR LF),
  // for a TextStore; the object is empty afterwards.
  std::string TakeBytes();
  std::vector<std::uint32_t> TakeStarts();
  BreakNotes TakeNotes();
  // All three as a store.
  TextStore TakeStore();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The text of `store` read again in `cp`, to be made ready in steps: its
// bytes as their source had them (its noted breaks put back as they stood)
// with their breaks normalised by the rule of `cp`. For a text just loaded
// that is the file loaded in `cp`; a hand edit's bytes are taken as the
// store holds them, as is a noted break the edit touched.
PreparedText ReadInCodePage(const TextStore& store, CodePage cp);

// A file loaded in steps into a text store, chunk by chunk. A reader of its
// own, on a thread, reads the file a chunk at a time (never the whole file
// at once), checks it for NUL, follows its code page, normalises its breaks
// and indexes its rows, a few chunks ahead; each Step() appends the chunks
// it finds ready to the store, whose row index grows with it. Into a store
// with the room of ReserveEmpty the reader writes the text itself, in the
// room past the text (TextStore::RoomForAppends), and a Step() only takes
// it; the store's other parts are touched only by the caller of Step(). It
// shows the text read so far at any moment, so that a view can draw it
// while the rest is read; it must not be changed otherwise while the load
// runs.
//
// The code page is taken from the bytes read so far (DetectCodePage in
// encoding_detect.h) unless it is given. Should a later chunk change the
// answer for a text whose non-ASCII bytes were already normalised in the
// other code page, the store is emptied and the file read again from its
// start (at most once: a text that is not UTF-8 stays GBK).
//
// Only a regular file is loaded, and a file holding a NUL byte is refused.
// The constructor fails with EFOpenError (and EInvalidOperation for a file
// larger than `capacity`), Step() with
// EReadError, EFOpenError (a NUL byte, reported once the whole file is read)
// or EInvalidOperation (a normalised text beyond `capacity`). Destroying a
// load stops its reader, which ends the chunk in hand first.
class TextLoad {
 public:
  // The most bytes read at once, unless a load is given fewer: large enough
  // for the system's read-ahead, small enough to stay in the processor's
  // cache while they are normalised and appended.
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  // `chunk`: the most bytes read at once, which is also the least a Step()
  // appends (a slice on an event loop that must stay short gives less).
  TextLoad(const std::string& name, std::size_t capacity,
           std::optional<CodePage> code_page = std::nullopt, std::size_t chunk = kChunk);
  ~TextLoad();
  TextLoad(const TextLoad&) = delete;
  TextLoad& operator=(const TextLoad&) = delete;

  // The room a store needs for the whole text in any case.
  std::size_t Room() const;
  // The store the text goes into: the reader starts reading (otherwise it
  // does at the first Step()). The store holds nothing yet but the room of
  // ReserveEmpty, or nothing at all.
  void Begin(TextStore& store);
  // Appends about `budget` more bytes of the file to `store`, which held
  // nothing but what earlier steps appended, waiting for the reader when
  // it is behind; true once the whole file is in it.
  bool Step(std::size_t budget, TextStore& store);
  double Fraction() const;
  // The longest row in `store` so far (the first of equal ones), the last
  // one as far as it came: its start and size in bytes.
  std::pair<std::size_t, std::size_t> LongestRow(const TextStore& store) const;
  // The code page the text in the store is read in so far; the file's own
  // once Step() returned true.
  CodePage code_page() const { return code_page_; }

 private:
  class Reader;

  // Gives the room's pages ahead of the text their memory.
  void PrepareAhead(const TextStore& store);

  std::size_t capacity_;
  std::size_t size_ = 0;
  std::size_t taken_ = 0;  // bytes of the file whose text is in the store
  CodePage code_page_ = CodePage::kGbk936;
  detail::LongestSoFar longest_;
  std::size_t prepared_ = 0;  // the room's pages are prepared up to here
  bool done_ = false;
  std::exception_ptr error_;  // the reader's failure, once reported
  std::unique_ptr<Reader> reader_;
};

}  // namespace kvt7
