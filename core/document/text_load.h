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
#include <vector>

#include "core/files/file_io.h"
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

  // The ready text and its row starts (the offset just past every CR LF),
  // for a TextStore; the object is empty afterwards.
  std::string TakeBytes();
  std::vector<std::uint32_t> TakeStarts();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A file loaded in steps: read in chunks, refused when it holds a NUL byte,
// its code page taken from its bytes (unless given), then made ready as a
// PreparedText. Fails as WorkingText::LoadFromFile says: the constructor with
// EFOpenError (and EInvalidOperation for a file larger than `capacity`),
// Step() with EReadError or EFOpenError.
class TextLoad {
 public:
  TextLoad(const std::string& name, std::size_t capacity,
           std::optional<CodePage> code_page = std::nullopt);
  ~TextLoad();
  TextLoad(const TextLoad&) = delete;
  TextLoad& operator=(const TextLoad&) = delete;

  // Reads, or prepares, about `budget` more bytes; true once the text is
  // ready.
  bool Step(std::size_t budget);
  double Fraction() const;
  // Known once the file is read.
  CodePage code_page() const { return code_page_; }
  // The text, once Step() returned true.
  PreparedText& prepared() { return *prepared_; }

 private:
  std::string name_;
  std::optional<CodePage> fixed_;
  CodePage code_page_ = CodePage::kGbk936;
  std::unique_ptr<InputFile> file_;
  std::size_t size_ = 0;
  std::string bytes_;
  std::size_t nul_ = std::string::npos;  // the first NUL byte read
  CodePageDetector detector_;
  std::optional<PreparedText> prepared_;
};

}  // namespace kvt7
