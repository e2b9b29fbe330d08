// The bytes of the text box's text while it is edited, with its rows indexed.
//
// The bytes live in a gap buffer: one block holding the text with a gap at the
// place of the last edit. A gap buffer is chosen over a piece table because
// the commands need the whole text as one run of bytes (the conversion reads
// its lines, an export writes it in one go): moving the gap to the end gives
// that at the cost of one memmove, while a piece table would have to copy the
// text out. Typing moves the gap only when the caret jumps; a loaded text is
// adopted with its spare capacity as the first gap, so loading copies nothing.
//
// Rows: the text split at every CR LF pair (a CR directly followed by an LF).
// There is always at least one row; the last row ends at the end of the text
// and is empty when the text is empty or ends with CR LF. A lone CR or LF is
// content of its row. Row starts are kept in a partition with a lazy step
// over a block with a gap (RowStarts: the shift of an edit is carried by a
// step, and rows come and go at a gap, both at the place of the last edit
// and moving only as far as the edits do), so an edit costs time in
// proportion to the bytes it touches and the rows it adds or removes, not
// to the size of the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/row_starts.h"

namespace kvt7 {

// Where a text's breaks stood otherwise in its source: the CR LF pairs, by
// the offset of their CR, that the normalisation made of a lone LF or of a
// lone CR where the byte before the break was a CR or one of 0x80..0xFF
// (NotesBreakAfter). Only there can the code page change what the source's
// break gives: a lead byte takes the break's first byte along, and in a
// code page without lead bytes a CR that a lead byte had taken is a break
// of its own. So the text's bytes as the source had them, as far as any
// code page reads them, come back from the text and its notes, and a text
// can be read again in another code page as if its source were loaded in
// it. Elsewhere a break reads the same in every code page whatever its
// form, and is not noted.
struct BreakNotes {
  std::vector<std::uint32_t> lf;  // ascending
  std::vector<std::uint32_t> cr;  // ascending
  bool empty() const { return lf.empty() && cr.empty(); }
};

// Whether a break other than CR LF after `byte` (-1: the text's start) is
// noted.
constexpr bool NotesBreakAfter(int byte) { return byte == '\r' || byte >= 0x80; }

class TextStore {
 public:
  // The largest text a store holds: row starts are kept in 32 bits.
  static constexpr std::size_t kMaxSize = 0xFFFFFFF0u;

  TextStore();
  // Adopts the bytes without copying them; their spare capacity becomes the
  // gap. Throws std::length_error beyond kMaxSize.
  explicit TextStore(std::string&& bytes);
  // The same with the rows already indexed: `starts` holds the offset just
  // past every CR LF pair of `bytes`, ascending (as PreparedText makes them).
  TextStore(std::string&& bytes, std::vector<std::uint32_t>&& starts);

  TextStore(TextStore&&) noexcept;
  TextStore& operator=(TextStore&&) noexcept;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  ~TextStore();

  std::size_t size() const;
  bool empty() const { return size() == 0; }

  std::size_t RowCount() const;
  // First byte of a row, row < RowCount().
  std::size_t RowStart(std::size_t row) const;
  // End of a row's content: just before its CR LF, or size() for the last row.
  std::size_t RowEnd(std::size_t row) const;
  // The row that holds `offset` (0 <= offset <= size()): the row r with
  // RowStart(r) <= offset < RowStart(r + 1), the last row for size().
  std::size_t RowOf(std::size_t offset) const;

  unsigned char At(std::size_t offset) const;
  // Appends the bytes [offset, offset + n) to `out`.
  void CopyTo(std::size_t offset, std::size_t n, std::string& out) const;
  // The bytes [offset, offset + n) as one view. Moves the gap out of the range
  // when it lies inside it. Valid until the next change.
  std::string_view View(std::size_t offset, std::size_t n);
  // The whole text as one view: moves the gap to the end. Valid until the
  // next change.
  std::string_view Text();
  // The text as it lies in the block, read in place: the bytes before the gap
  // and the bytes after it, [0, before.size()) and [before.size(), size()).
  // Moves nothing. Valid until the next change.
  struct Halves {
    std::string_view before;
    std::string_view after;
  };
  Halves InPlace() const {
    return {std::string_view(buf_.data(), gap_start_),
            std::string_view(buf_.data() + gap_end_, buf_.size() - gap_end_)};
  }

  // Replaces the bytes [offset, offset + remove) with `insert`. Throws
  // std::length_error beyond kMaxSize (the store is then unchanged) and
  // std::bad_alloc when memory runs out (likewise). `notes`: the notes of
  // the inserted bytes, from their start (bytes put back by an undo, with
  // the notes NotesTouched took from them), ascending from -1.
  void Replace(std::size_t offset, std::size_t remove, std::string_view insert,
               const BreakNotes& notes = {});

  // Appends `bytes` at the end of the text, whose CR LF pairs open the rows
  // that start at `starts`: absolute offsets in ascending order, each past
  // the present end, a pair across that end included (the caller indexed
  // the bytes as it made them). Copies only the bytes: within the room a
  // ReserveEmpty gave, nothing is moved or filled. Throws as Replace does,
  // the store then unchanged.
  void AppendIndexed(std::string_view bytes, std::span<const std::uint32_t> starts);

  // Adds notes of breaks (BreakNotes) past every present one, for bytes
  // appended or a text taken: absolute offsets. Throws std::bad_alloc, the
  // notes then unchanged.
  void AddNotes(const BreakNotes& notes);
  // The notes of the breaks that still stand as their source had them: an
  // edit that touches a noted CR LF pair takes its note away.
  BreakNotes Notes() const;
  // The notes that an edit of [offset, offset + n) takes away: of the pairs
  // it touches or puts bytes between, from `offset` on (modulo 2^32: the
  // pair whose LF is the byte at `offset` stands at -1). Replace takes them
  // back, put at the same place: an undo gives the bytes and the notes.
  BreakNotes NotesTouched(std::size_t offset, std::size_t n) const;
  bool HasNotes() const { return lf_notes_.size() + cr_notes_.size() > 0; }

  // Gives an empty store a block with room for `bytes` bytes, for a text
  // that is appended chunk by chunk (a load): the block grows within that
  // room, never copying the text. Pages of the room not yet used are not
  // touched, nor filled.
  void ReserveEmpty(std::size_t bytes);

  // The room past the end of the text in a block that ReserveEmpty gave,
  // for a writer that fills it ahead of AppendWritten, on a thread of its
  // own: the block (shared, so that it outlives the store while the writer
  // holds it), where the text ends in it, and how many bytes follow. Empty
  // (no block) for a store without such a block or with bytes after its
  // gap. The room stays where it is until the store is changed otherwise
  // than by AppendWritten; emptying the store whole (Replace) puts the
  // room's start back at the block's start.
  struct AppendRoom {
    std::shared_ptr<char[]> block;
    std::size_t at = 0;
    std::size_t size = 0;
  };
  AppendRoom RoomForAppends() const;
  // The next `n` bytes of the room are text now (written there by the
  // holder of RoomForAppends), their CR LF pairs opening the rows at
  // `starts` as AppendIndexed has it. Nothing is copied. Throws
  // std::length_error beyond the room or kMaxSize, std::bad_alloc for the
  // index; the store is then unchanged.
  void AppendWritten(std::size_t n, std::span<const std::uint32_t> starts);

  // Moves the gap to `offset` ahead of an edit there, so that the edit itself
  // costs no move; the text does not change. Views are invalidated. While a
  // writer holds the room of RoomForAppends the gap stays at the end, where
  // the writer's bytes go.
  void PrepareEdit(std::size_t offset) {
    if (!buf_.raw() || buf_.shared().use_count() == 1) MoveGap(std::min(offset, size()));
  }
  // Moves the gap toward `offset` by `most` bytes at most, so that a long
  // move can be split; true once it is there.
  bool MoveGapToward(std::size_t offset, std::size_t most);

  // Gives the bytes away as one string and leaves the store empty.
  std::string Release();
  // Empties the store, its block's pages given back to the system a piece
  // at a time first (GiveBackPages in core/files/page_hints.h): for a large text let
  // go of on a thread of its own, which then holds the process's memory map
  // only briefly at a time.
  void Discard();

  // Bytes of memory the store holds (buffer, row index and notes), for the
  // history's budget and the benchmarks.
  std::size_t MemoryUsed() const;

 private:
  std::size_t GapSize() const { return gap_end_ - gap_start_; }
  // Moves the gap so that it starts at `offset` (one memmove).
  void MoveGap(std::size_t offset);
  // Makes the block `length` bytes long with the gap at `offset`: within the
  // block's capacity, or by moving the text into `fresh`, an empty string
  // with `length` bytes reserved beforehand (an empty string without that
  // capacity when the present block has room).
  void WidenGap(std::size_t offset, std::size_t length, std::string&& fresh);
  // Takes indexed bytes: the spare capacity becomes the gap.
  void Take(std::string&& bytes, std::vector<std::uint32_t>&& starts);

  // The store's bytes: a string, or a block of raw memory whose bytes are
  // never filled before they are written (ReserveEmpty). Only what the
  // store needs of a string; growing a raw block does not fill the new bytes.
  class Block {
   public:
    Block() = default;
    Block(std::string&& bytes) : string_(std::move(bytes)) {}  // NOLINT: adopts
    // `capacity` bytes of raw memory, none of them in use yet.
    static Block Raw(std::size_t capacity);
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    char* data() { return raw_ ? raw_.get() : string_.data(); }
    const char* data() const { return raw_ ? raw_.get() : string_.data(); }
    std::size_t size() const { return raw_ ? raw_size_ : string_.size(); }
    std::size_t capacity() const { return raw_ ? raw_capacity_ : string_.capacity(); }
    char operator[](std::size_t i) const { return data()[i]; }
    void resize(std::size_t n);
    void append(std::string_view bytes);
    // The bytes as a string (a raw block's copied); the block is empty then.
    std::string TakeString();
    bool raw() const { return raw_ != nullptr; }
    const std::shared_ptr<char[]>& shared() const { return raw_; }

   private:
    std::string string_;
    std::shared_ptr<char[]> raw_;
    std::size_t raw_size_ = 0;
    std::size_t raw_capacity_ = 0;
  };

  // The text before the gap, the gap, the text after it; size() is the
  // block's length.
  Block buf_;
  std::size_t gap_start_ = 0;
  std::size_t gap_end_ = 0;
  // Starts of rows 1.. .
  RowStarts starts_;
  // The noted breaks (BreakNotes), shifted by edits as the row starts are.
  RowStarts lf_notes_;
  RowStarts cr_notes_;
  // Appends prepare the pages of the block's room a stretch ahead
  // (PreparePages): the block, and how far into it they are prepared.
  const char* prepared_block_ = nullptr;
  std::size_t prepared_ = 0;
};

}  // namespace kvt7
