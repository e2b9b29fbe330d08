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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/files/file_io.h"
#include "core/document/text_store.h"
#include "core/text/break_splitter.h"
#include "core/text/code_page.h"
#include "core/text/encoding_detect.h"

namespace kvt7 {

// Bytes whose breaks are made CR LF and whose rows are indexed. A text
// whose breaks are already CR LF is taken as it is: the one pass over it
// checks the breaks and indexes the rows together. Otherwise the text is
// normalised into a new string, indexed as each piece is written, and the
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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A file loaded in steps into a text store, chunk by chunk: each chunk is
// read into a buffer of its own (never the whole file at once), checked for
// NUL, its code page followed, its breaks normalised and appended to the
// store, whose row index grows with it. The store shows the text read so
// far at any moment, so that a view can draw it while the rest is read.
//
// The code page is taken from the bytes read so far (DetectCodePage in
// encoding_detect.h) unless it is given. Should a later chunk change the
// answer for a text whose non-ASCII bytes were already normalised in the
// other code page, the store is emptied and the file read again from its
// start (at most once: a text that is not UTF-8 stays GBK).
//
// Fails as WorkingText::LoadFromFile says: the constructor with EFOpenError
// (and EInvalidOperation for a file larger than `capacity`), Step() with
// EReadError, EFOpenError (a NUL byte, reported once the whole file is read)
// or EInvalidOperation (a normalised text beyond `capacity`).
class TextLoad {
 public:
  TextLoad(const std::string& name, std::size_t capacity,
           std::optional<CodePage> code_page = std::nullopt);
  ~TextLoad();
  TextLoad(const TextLoad&) = delete;
  TextLoad& operator=(const TextLoad&) = delete;

  // The room a store needs for the whole text in any case.
  std::size_t Room() const;
  // Reads about `budget` more bytes of the file and appends them to
  // `store`, which held nothing but what earlier steps appended; true once
  // the whole file is in it.
  bool Step(std::size_t budget, TextStore& store);
  double Fraction() const;
  // The code page the text in the store is read in so far; the file's own
  // once Step() returned true.
  CodePage code_page() const { return code_page_; }

 private:
  struct AppendSink {
    std::string* out;
    void Bytes(const char* data, std::size_t size) { out->append(data, size); }
    void Break() { out->append("\r\n", 2); }
  };

  std::string name_;
  std::size_t capacity_;
  std::optional<CodePage> fixed_;
  CodePage code_page_ = CodePage::kGbk936;
  std::unique_ptr<InputFile> file_;
  std::size_t size_ = 0;
  std::size_t read_ = 0;                 // bytes of the file read
  std::size_t fed_ = 0;                  // bytes the code page was taken from
  std::size_t nul_ = std::string::npos;  // the first NUL byte
  std::unique_ptr<char[]> chunk_;        // one chunk as read, never zero-filled
  std::size_t chunk_size_ = 0;
  std::string normalized_;  // one chunk, breaks normalised
  AppendSink sink_{&normalized_};
  std::optional<BreakSplitter<AppendSink>> splitter_;
  CodePageDetector detector_;
  bool done_ = false;
};

}  // namespace kvt7
