// The working text: the part program being prepared, one string of 8-bit
// bytes whose lines are separated by CR LF, with or without a final CR LF.
//
// The text lives in a TextDocument: one of its own, or one that another
// part of the program holds and edits (the text box), so that there is one
// model of the working text however it is reached. Over a document of its
// own the text keeps no undo history; over another one, each whole-text
// replacement becomes an undo step there, and an Observer is told of it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/document/text_document.h"
#include "core/document/text_load.h"
#include "core/text/code_page.h"

namespace kvt7 {

class WorkingText {
 public:
  // The largest text taken by default: 2 GiB.
  static constexpr std::size_t kDefaultCapacity = std::size_t{2} << 30;

  // Told of the whole-text changes made through a WorkingText, so that a
  // view of the same document can follow them.
  class Observer {
   public:
    // A load took `cp` from the file's bytes (told when the load ends,
    // before Replaced).
    virtual void CodePageTaken(CodePage cp) = 0;
    // The whole text is about to be replaced (a load: is about to start).
    virtual void Replacing() = 0;
    // The whole text was replaced. Not told when the new text equals the
    // previous one, nor when a load fails or is given up: the previous text
    // is then in place.
    virtual void Replaced() = 0;

   protected:
    ~Observer() = default;
  };

  // An empty text of its own.
  explicit WorkingText(CodePage cp = CodePage::kGbk936, std::size_t capacity = kDefaultCapacity);
  // The text that `document` holds; the document (and `observer`, when
  // given) must outlive this.
  WorkingText(TextDocument& document, CodePage cp, std::size_t capacity,
              Observer* observer = nullptr);
  WorkingText(const WorkingText&) = delete;
  WorkingText& operator=(const WorkingText&) = delete;
  ~WorkingText();

  // A load that the caller runs in steps (see text_load.h), showing the
  // text as it grows: StartLoad puts an empty text in place, the present
  // one kept to come back by one undo step; each StepLoad appends about
  // `budget` more bytes and returns true once the file is in whole;
  // FinishLoad takes the load's code page for this text and returns it (a
  // text equal to the previous one leaves that one in place, as
  // ReplaceText does). AbandonLoad, after a stop or after StepLoad failed,
  // puts the previous text and its history back as they were. The observer
  // hears Replacing in StartLoad, and in FinishLoad the code page taken and
  // Replaced when the text changed. A caller that shows the text while it
  // grows, or after it was given up, follows it itself.
  void StartLoad(TextLoad& load);
  bool StepLoad(TextLoad& load, std::size_t budget);
  CodePage FinishLoad(TextLoad& load);
  void AbandonLoad();

  // Number of lines: CR LF pairs plus one, less one when the text is empty or
  // ends with CR LF.
  std::size_t LineCount() const;

  // Line i without its break, 0 <= i < LineCount(), delivered whole; valid
  // until the text changes. (Reading moves the document's gap to the end,
  // which leaves the text as it is.)
  std::string_view Line(std::size_t i) const;

  // Replaces the whole text; its breaks are normalised first. Returns false
  // when the normalised text equals the current one, which is then left
  // untouched. Fails with EInvalidOperation when the text exceeds the
  // capacity; the text is then unchanged.
  bool ReplaceText(std::string_view text);
  // The same for a text that is taken over without a copy when its breaks
  // are already CR LF (a converted text).
  bool ReplaceText(std::string&& text);
  bool ReplaceText(const char* text) { return ReplaceText(std::string_view(text)); }
  // The same for a text already made ready in steps (in this text's code
  // page); its text is taken.
  bool ReplaceText(PreparedText&& prepared);

  // The whole text; valid until the text changes.
  std::string_view Text() const;
  bool EndsWithBreak() const;
  CodePage code_page() const { return code_page_; }
  std::size_t capacity() const { return capacity_; }

 private:
  // Takes a text that is already normalised, with its rows indexed.
  bool Adopt(PreparedText& prepared);

  CodePage code_page_;
  std::size_t capacity_;
  std::unique_ptr<TextDocument> own_;  // the document of a text of its own
  TextDocument* document_;
  Observer* observer_ = nullptr;
};

}  // namespace kvt7
