// Plain bytes to find (TextFinder, text_search.h): the text typed in the bar
// encoded as typed text is, matched on character boundaries of the code
// page, with its case and whole-word options.
#pragma once

#include <string>

#include "core/document/text_search.h"
#include "core/text/code_page.h"
#include "ui/textview/find/matcher.h"

namespace kvt7::ui {

class PlainMatcher final : public Matcher {
 public:
  PlainMatcher(std::string pattern, CodePage cp, FindOptions options)
      : finder_(std::move(pattern), cp, options) {}

  bool Sliced() const override { return false; }
  std::optional<Span> First(const TextStore& text, std::size_t from, std::size_t to) const override;
  std::optional<Span> Last(const TextStore& text, std::size_t from, std::size_t to) const override;
  // A search is one slice.
  std::size_t SliceEnd(const TextStore&, std::size_t, std::size_t to) const override { return to; }
  std::size_t SliceStart(const TextStore&, std::size_t from, std::size_t) const override {
    return from;
  }
  bool ForEach(const TextStore& text, std::size_t from, std::size_t to,
               const Visit& visit) const override;
  bool IsMatch(const TextStore& text, Span span, const Visit& visit) const override;
  // Bytes up to the mark are counted on their own, so that the mark's place
  // is known; the bytes of a piece are tuned to take a few milliseconds.
  // No progress: the count runs at more than a gigabyte a second.
  Counted Count(const TextStore& text, std::size_t from, std::size_t mark) override;
  void Marks(const TextStore& text, std::size_t row, std::size_t from, std::size_t to,
             std::vector<Span>& out) const override;

 private:
  TextFinder finder_;
  std::size_t budget_ = std::size_t{16} << 20;  // bytes of a piece of the count
};

}  // namespace kvt7::ui
