// Where the caret stands in the text box, where the selection started, the
// x that vertical moves keep to, and the text an input method is composing
// at the caret. The painter reads it; the keys, the mouse, drops and the
// input method change it. Offsets are bytes of the working text; the
// selection runs between the anchor and the caret, either way round.
#pragma once

#include <QString>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

namespace kvt7::ui {

class SelectionState {
 public:
  std::size_t caret() const { return caret_; }
  std::size_t anchor() const { return anchor_; }
  bool HasSelection() const { return caret_ != anchor_; }
  // The selection as [from, to), from <= to.
  std::pair<std::size_t, std::size_t> Range() const { return std::minmax(anchor_, caret_); }
  bool Selected(std::size_t offset) const {
    const auto [from, to] = Range();
    return offset >= from && offset < to;
  }

  // Moves the caret; the anchor stays when the selection is extended and
  // follows the caret otherwise. Any move forgets the kept x.
  void MoveCaret(std::size_t offset, bool extend) {
    caret_ = offset;
    if (!extend) anchor_ = caret_;
    wanted_x_.reset();
  }
  void Select(std::size_t anchor, std::size_t caret) {
    anchor_ = anchor;
    caret_ = caret;
    wanted_x_.reset();
  }
  void CollapseTo(std::size_t offset) { Select(offset, offset); }
  // After the text shrank: neither end stands past its end.
  void ClampTo(std::size_t size) {
    caret_ = std::min(caret_, size);
    anchor_ = std::min(anchor_, size);
  }

  // The x that Up, Down, PgUp and PgDn keep to over rows shorter than it.
  std::optional<double> wanted_x() const { return wanted_x_; }
  void KeepX(double x) { wanted_x_ = x; }
  void ForgetX() { wanted_x_.reset(); }

  // The text being composed stands at the caret, its own cursor at
  // `cursor` characters into it; it is not part of the working text yet.
  bool Composing() const { return !preedit_.isEmpty(); }
  const QString& preedit() const { return preedit_; }
  int preedit_cursor() const { return preedit_cursor_; }
  void SetPreedit(const QString& text, int cursor) {
    preedit_ = text;
    preedit_cursor_ = cursor;
  }
  // The composed text, which the state no longer holds.
  QString TakePreedit() {
    QString text = std::move(preedit_);
    preedit_.clear();
    preedit_cursor_ = 0;
    return text;
  }

 private:
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::optional<double> wanted_x_;
  QString preedit_;
  int preedit_cursor_ = 0;
};

}  // namespace kvt7::ui
