// A deliberately plain model of the text box's store and its undo history,
// written from the rules' wording for the differential fuzz target and the
// differential test. It shares no code with the program's implementation.
//
//   Rows: the text split at every CR LF pair; a lone CR or LF is content.
//   There is always one row more than there are CR LF pairs.
//   Undo: every state the text has been in is kept whole; an edit that joins
//   the group before it replaces the newest state instead of adding one.
//   A typing edit joins an open typing group when it removes nothing and
//   starts where that group's typed bytes end; a deleting edit joins an open
//   deleting group when it inserts nothing and its removal ends where the
//   group's removal starts (Backspace) or starts there (Delete). A group is
//   open after a typing edit, or a deleting edit that inserted nothing, until
//   anything else happens. Edits that change nothing are not recorded, and an
//   undo or redo with nothing to undo or redo changes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvt7::model {

struct Row {
  std::size_t start = 0;
  std::size_t end = 0;  // before the CR LF that ends it, or the text's end
};

inline std::vector<Row> SplitRows(std::string_view text) {
  std::vector<Row> rows;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.push_back({start, i});
      i += 2;
      start = i;
    } else {
      i += 1;
    }
  }
  rows.push_back({start, text.size()});
  return rows;
}

enum class Kind { kTyping, kDeleting, kSeparate };

class Document {
 public:
  explicit Document(std::string text = {}) : states_{std::move(text)} {}

  const std::string& text() const { return states_[at_]; }
  bool CanUndo() const { return at_ > 0; }
  bool CanRedo() const { return at_ + 1 < states_.size(); }

  void Edit(std::size_t offset, std::size_t remove, std::string_view insert, Kind kind) {
    if (remove == 0 && insert.empty()) return;
    std::string next = text().substr(0, offset);
    next.append(insert);
    next.append(text().substr(offset + remove));
    bool joins = false;
    if (open_ == Kind::kTyping && kind == Kind::kTyping) {
      joins = remove == 0 && offset == join_at_;
    } else if (open_ == Kind::kDeleting && kind == Kind::kDeleting) {
      joins = insert.empty() && remove > 0 && (offset + remove == join_at_ || offset == join_at_);
    }
    states_.resize(at_ + 1);
    if (joins) {
      states_[at_] = next;
    } else {
      states_.push_back(next);
      ++at_;
    }
    if (kind == Kind::kTyping) {
      open_ = Kind::kTyping;
      join_at_ = offset + insert.size();
    } else if (kind == Kind::kDeleting && insert.empty()) {
      open_ = Kind::kDeleting;
      join_at_ = offset;
    } else {
      open_ = Kind::kSeparate;
    }
  }

  void ReplaceAll(std::string text) {
    states_.resize(at_ + 1);
    states_.push_back(std::move(text));
    ++at_;
    open_ = Kind::kSeparate;
  }

  void EndGroup() { open_ = Kind::kSeparate; }

  bool Undo() {
    if (!CanUndo()) return false;  // changes nothing, not even the open group
    open_ = Kind::kSeparate;
    --at_;
    return true;
  }

  bool Redo() {
    if (!CanRedo()) return false;  // changes nothing, not even the open group
    open_ = Kind::kSeparate;
    ++at_;
    return true;
  }

 private:
  std::vector<std::string> states_;
  std::size_t at_ = 0;
  Kind open_ = Kind::kSeparate;  // kSeparate: no group is open
  std::size_t join_at_ = 0;
};

}  // namespace kvt7::model
