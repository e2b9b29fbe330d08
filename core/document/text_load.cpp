#include "core/document/text_load.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/files/errors.h"
#include "core/files/file_io.h"
#include "core/files/page_hints.h"
#include "core/text/break_splitter.h"
#include "core/text/encoding_detect.h"
#include "core/text/line_breaks.h"
#include "core/document/processor_hints.h"

namespace kvt7 {

namespace {

// Appends the text with its breaks made CR LF to `out`, and notes the
// breaks that stood otherwise (BreakNotes); `in` is the whole text fed,
// whose bytes the splitter hands over in place.
struct AppendSink {
  std::string_view in;
  std::string* out;
  BreakNotes* notes;
  std::size_t at = 0;  // in `in`: where the next break stands
  void Bytes(const char* data, std::size_t size) {
    out->append(data, size);
    at = static_cast<std::size_t>(data - in.data()) + size;
  }
  void Break() {
    const int before = at > 0 ? static_cast<unsigned char>(in[at - 1]) : -1;
    if (in.substr(at, 2) == "\r\n") {
      at += 2;
    } else {
      if (NotesBreakAfter(before)) {
        (in[at] == '\n' ? notes->lf : notes->cr).push_back(static_cast<std::uint32_t>(out->size()));
      }
      at += 1;
    }
    out->append("\r\n", 2);
  }
};

// Appends the starts of the rows that the CR LF pairs of text[from, to)
// open, a pair being allowed to span `from`.
void IndexPiece(std::string_view text, std::size_t from, std::size_t to,
                std::vector<std::uint32_t>& starts, detail::LongestSoFar& longest) {
  const int before = from > 0 ? static_cast<unsigned char>(text[from - 1]) : -1;
  ForEachCrLf(text.substr(from, to - from), before, from, [&](std::size_t start) {
    starts.push_back(static_cast<std::uint32_t>(start));
    longest.Ended(start);
  });
}

}  // namespace

// ---------------------------------------------------------------------------

struct PreparedText::Impl {
  enum class Phase : std::uint8_t { kCheck, kNormalize, kReady };

  Impl(std::string&& bytes, CodePage cp)
      : in(std::move(bytes)),
        check{in},
        checker(cp, check),
        append{in, &out, &notes},
        normalizer(cp, append) {
    // Part programs have short lines, converted ones shorter still (some
    // thirteen bytes): the first guess spares the index its regrowth, a
    // copy of it in one step.
    starts.reserve(in.size() / 12);
  }

  std::string in;
  std::string out;  // the normalised text, when the breaks were not all CR LF
  std::vector<std::uint32_t> starts;
  BreakNotes notes;
  detail::LongestSoFar longest;
  Phase phase = Phase::kCheck;
  std::size_t done = 0;  // bytes of `in` worked through in this phase
  CrLfCheck check;
  BreakSplitter<CrLfCheck> checker;
  AppendSink append;
  BreakSplitter<AppendSink> normalizer;
  std::string result;
};

PreparedText::PreparedText(std::string&& bytes, CodePage cp)
    : impl_(std::make_unique<Impl>(std::move(bytes), cp)) {
  if (impl_->in.empty()) impl_->phase = Impl::Phase::kReady;
}

PreparedText::PreparedText(PreparedText&&) noexcept = default;
PreparedText& PreparedText::operator=(PreparedText&&) noexcept = default;
PreparedText::~PreparedText() = default;

bool PreparedText::Step(std::size_t budget) {
  Impl& m = *impl_;
  budget = std::max<std::size_t>(budget, 1);
  while (budget > 0 && m.phase != Impl::Phase::kReady) {
    const std::size_t n = std::min(budget, m.in.size() - m.done);
    budget -= n;
    const std::string_view piece = std::string_view(m.in).substr(m.done, n);
    if (m.phase == Impl::Phase::kCheck) {
      // The breaks are checked and the rows indexed in the same piece.
      m.checker.Feed(piece);
      if (!m.check.normal) {
        // A break other than CR LF: normalise from the start. Each byte
        // gives at most two; reserved pages never written are never touched.
        m.phase = Impl::Phase::kNormalize;
        m.starts.clear();
        m.longest = detail::LongestSoFar();
        m.done = 0;
        m.out.reserve(m.in.size() * 2);
        continue;
      }
      IndexPiece(m.in, m.done, m.done + n, m.starts, m.longest);
      m.done += n;
      if (m.done == m.in.size()) {
        m.result = std::move(m.in);
        m.phase = Impl::Phase::kReady;
      }
    } else {
      const std::size_t from = m.out.size();
      m.normalizer.Feed(piece);
      IndexPiece(m.out, from, m.out.size(), m.starts, m.longest);
      m.done += n;
      if (m.done == m.in.size()) {
        m.normalizer.Finish();
        std::string().swap(m.in);
        m.result = std::move(m.out);
        m.phase = Impl::Phase::kReady;
      }
    }
  }
  return m.phase == Impl::Phase::kReady;
}

bool PreparedText::Ready() const { return impl_->phase == Impl::Phase::kReady; }

double PreparedText::Fraction() const {
  const Impl& m = *impl_;
  if (m.phase == Impl::Phase::kReady || m.in.empty()) return 1.0;
  // A text that needs normalising is worked through twice at most: its
  // first pass is counted as nothing.
  return static_cast<double>(m.done) / static_cast<double>(m.in.size());
}

std::size_t PreparedText::size() const { return impl_->result.size(); }

std::string_view PreparedText::Text() const { return impl_->result; }

std::pair<std::size_t, std::size_t> PreparedText::LongestRow() const {
  return impl_->longest.WithLast(impl_->result.size());
}

std::string PreparedText::TakeBytes() { return std::move(impl_->result); }

std::vector<std::uint32_t> PreparedText::TakeStarts() { return std::move(impl_->starts); }

BreakNotes PreparedText::TakeNotes() { return std::move(impl_->notes); }

TextStore PreparedText::TakeStore() {
  TextStore store(TakeBytes(), TakeStarts());
  store.AddNotes(impl_->notes);
  impl_->notes = BreakNotes();
  return store;
}

PreparedText ReadInCodePage(const TextStore& store, CodePage cp) {
  // The bytes as the source had them: each noted pair as the lone LF or CR
  // it was.
  const BreakNotes notes = store.Notes();
  std::string source;
  source.reserve(store.size());
  std::size_t from = 0;
  std::size_t lf = 0;
  std::size_t cr = 0;
  while (lf < notes.lf.size() || cr < notes.cr.size()) {
    const bool is_lf =
        cr == notes.cr.size() || (lf < notes.lf.size() && notes.lf[lf] < notes.cr[cr]);
    const std::size_t at = is_lf ? notes.lf[lf++] : notes.cr[cr++];
    store.CopyTo(from, at - from, source);
    source.push_back(is_lf ? '\n' : '\r');
    from = at + 2;
  }
  store.CopyTo(from, store.size() - from, source);
  return PreparedText(std::move(source), cp);
}

// ---------------------------------------------------------------------------

namespace {

// How many chunks the reader may be ahead of the store.
constexpr std::size_t kAhead = 8;

// Writes a chunk's text with its breaks made CR LF into room that holds
// twice the chunk (each byte gives two at most), and notes where each row a
// break opens starts in it, and which breaks stood otherwise (BreakNotes).
// What needs no change, breaks that stand as CR LF already included, is
// copied in runs as long as possible: a text with one kind of break
// throughout goes over in one copy per chunk. In a normalised text the CR
// LF pairs are exactly the breaks: a CR or LF kept as content is the trail
// byte of a lead byte and never stands next to the other. Offsets are from
// the text's start, `place` being where the chunk's text goes in it; a note
// of the chunk before may come out below that place. The longest row so far
// is followed as the rows are indexed.
class NormalizingSink {
 public:
  // A new chunk; `lf_taken`: its first byte is the LF of a CR that ended
  // the chunk before, which the splitter takes without a call.
  void Start(std::string_view chunk, bool lf_taken, char* into, std::size_t place,
             std::vector<std::uint32_t>& starts, BreakNotes& notes, detail::LongestSoFar& longest) {
    begin_chunk_ = chunk.data();
    end_ = chunk.data() + chunk.size();
    run_ = at_ = chunk.data() + (lf_taken ? 1 : 0);
    begin_ = out_ = into;
    place_ = place;
    starts_ = &starts;
    notes_ = &notes;
    longest_ = &longest;
    if (pending_cr_ && !lf_taken) {
      // The CR that ended the chunk before was a lone one.
      notes.cr.push_back(static_cast<std::uint32_t>(place - 2));
    }
    pending_cr_ = false;
  }

  void Bytes(const char* data, std::size_t size) {
    if (data != at_) {
      Flush();
      run_ = data;
    }
    at_ = data + size;
  }

  // The break's bytes start at at_.
  void Break() {
    if (end_ - at_ >= 2 && at_[0] == '\r' && at_[1] == '\n') {
      at_ += 2;
    } else {
      Flush();
      const int before = at_ > begin_chunk_ ? static_cast<unsigned char>(at_[-1]) : last_byte_;
      if (NotesBreakAfter(before)) {
        if (at_[0] == '\n') {
          notes_->lf.push_back(static_cast<std::uint32_t>(place_ + Out()));
        } else if (at_ + 1 < end_) {
          notes_->cr.push_back(static_cast<std::uint32_t>(place_ + Out()));
        } else {
          pending_cr_ = true;  // the next chunk tells whether an LF follows
        }
      }
      out_[0] = '\r';
      out_[1] = '\n';
      out_ += 2;
      run_ = ++at_;  // a lone CR or LF
    }
    const std::size_t start = place_ + Out() + static_cast<std::size_t>(at_ - run_);
    starts_->push_back(static_cast<std::uint32_t>(start));
    longest_->Ended(start);
  }

  // Copies what is still to be copied; the size of the chunk's text.
  std::size_t Finish() {
    Flush();
    if (end_ > begin_chunk_) last_byte_ = static_cast<unsigned char>(end_[-1]);
    return static_cast<std::size_t>(out_ - begin_);
  }

  // The input ends, its text `size` bytes long: a CR that ended it was a
  // lone one.
  void End(BreakNotes& notes, std::size_t size) {
    if (pending_cr_) notes.cr.push_back(static_cast<std::uint32_t>(size - 2));
    pending_cr_ = false;
  }

  // The text starts again from the file's start.
  void Restart() {
    last_byte_ = -1;
    pending_cr_ = false;
  }

 private:
  std::size_t Out() const { return static_cast<std::size_t>(out_ - begin_); }

  void Flush() {
    const auto n = static_cast<std::size_t>(at_ - run_);
    if (n > 0) std::memcpy(out_, run_, n);
    out_ += n;
    run_ = at_;
  }

  const char* begin_chunk_ = nullptr;
  const char* run_ = nullptr;  // the chunk's bytes not yet copied start here
  const char* at_ = nullptr;   // and end here
  const char* end_ = nullptr;
  char* begin_ = nullptr;
  char* out_ = nullptr;
  std::size_t place_ = 0;
  std::vector<std::uint32_t>* starts_ = nullptr;
  BreakNotes* notes_ = nullptr;
  detail::LongestSoFar* longest_ = nullptr;
  int last_byte_ = -1;       // of the chunk before
  bool pending_cr_ = false;  // the chunk before ended in a CR that would be noted if lone
};

}  // namespace

// The thread that reads the file ahead of the store, and the chunks it
// hands over: the reader fills a free chunk on its own, the caller of
// Step() empties a ready one on its own; only the counts of each change
// under the lock. Where the store has given its room (RoomForAppends), the
// reader writes each chunk's text straight into it, where the text goes,
// and prepares the room's pages ahead of its writes: the caller then only
// takes the bytes as written, with their row starts. Otherwise, or once a
// chunk might not fit the room, the text goes into the chunk's own bytes,
// which the caller appends.
class TextLoad::Reader {
 public:
  struct Chunk {
    std::unique_ptr<char[]> bytes;  // breaks normalised, when not in the room
    std::size_t size = 0;
    bool in_room = false;               // the text is in the store's room, at `place`
    std::size_t place = 0;              // where its text goes in the whole text
    std::vector<std::uint32_t> starts;  // rows opened, from the text's start
    BreakNotes notes;                   // likewise
    detail::LongestSoFar longest;       // with the rows of this chunk
    std::size_t read_to = 0;            // bytes of the file read with it
    CodePage code_page = CodePage::kGbk936;
    bool restart = false;  // the text so far is read in another code page: it goes first
    bool last = false;
    std::exception_ptr error;  // with `last`
  };

  Reader(const std::string& name, std::unique_ptr<InputFile> file, std::size_t size,
         std::optional<CodePage> code_page, std::size_t most)
      : name_(name), file_(std::move(file)), size_(size), fixed_(code_page) {
    if (fixed_.has_value()) code_page_ = *fixed_;
    chunk_size_ = std::clamp<std::size_t>(size_, 1, std::max<std::size_t>(most, 1));
    read_buffer_ = std::unique_ptr<char[]>(new char[chunk_size_]);
    splitter_.emplace(code_page_, sink_);
    thread_ = std::thread([this] { Run(); });
  }

  ~Reader() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Tells the reader where the text goes; it starts reading then.
  void Begin(TextStore::AppendRoom room) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (begun_) return;
      room_ = std::move(room);
      in_room_ = room_.block != nullptr;
      written_ = room_.at;
      begun_ = true;
    }
    changed_.notify_all();
  }
  bool begun() const { return begun_; }

  // Once the last chunk is taken: the store holds its block on its own
  // again (until then the room stays the reader's, so that the store keeps
  // its gap at the end for chunks written but not yet taken).
  void LetGoOfRoom() {
    const std::lock_guard<std::mutex> lock(mutex_);
    room_ = TextStore::AppendRoom();
  }

  // The next ready chunk, waited for; it stays the caller's until Done().
  Chunk& Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_ > 0; });
    return chunks_[taken_ % kAhead];
  }

  // Gives the chunk from Next() back to the reader.
  void Done() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      --ready_;
      ++taken_;
    }
    changed_.notify_all();
  }

 private:
  void Run() {
    ClearVectorUpperHalves();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || begun_; });
      if (stop_) return;
    }
    for (std::size_t filled = 0;; ++filled) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || ready_ < kAhead; });
        if (stop_) return;
      }
      Chunk& chunk = chunks_[filled % kAhead];
      Fill(chunk);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++ready_;
      }
      changed_.notify_all();
      if (chunk.last) return;
      if (chunk.restart) {
        // The text goes again from the store's start, once the store has
        // let go of what it showed.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this, filled] { return stop_ || taken_ == filled + 1; });
        if (stop_) return;
      }
    }
  }

  void Fill(Chunk& chunk) {
    chunk.size = 0;
    chunk.in_room = false;
    chunk.starts.clear();
    chunk.notes.lf.clear();
    chunk.notes.cr.clear();
    chunk.restart = false;
    chunk.error = nullptr;
    try {
      if (read_ < size_) ReadNext(chunk);
      chunk.read_to = read_;
      chunk.code_page = code_page_;
      if (read_ == size_) {
        chunk.last = true;
        // The whole file is read: it must not have been written to meanwhile.
        file_->CheckUnchanged();
        file_.reset();
        if (nul_ != std::string::npos) throw OpenError(name_, NulByteReason(nul_));
        splitter_->Finish();
        sink_.End(chunk.notes, written_ + chunk.size);
      }
    } catch (...) {
      chunk.error = std::current_exception();
      chunk.last = true;
    }
    chunk.place = written_;
    chunk.longest = longest_;
    written_ += chunk.size;
  }

  // Where a chunk of `n` bytes read writes its text: into the store's room
  // while it surely fits there (each byte gives two at most); otherwise
  // into the chunk's own bytes, from then on.
  char* PlaceFor(Chunk& chunk, std::size_t n) {
    const std::size_t most = 2 * n + 2;
    const std::size_t room_end = room_.at + room_.size;
    if (in_room_ && written_ <= room_end && most <= room_end - written_) {
      chunk.in_room = true;
      return room_.block.get() + written_;
    }
    in_room_ = false;
    if (!chunk.bytes) chunk.bytes = std::unique_ptr<char[]>(new char[2 * chunk_size_ + 2]);
    return chunk.bytes.get();
  }

  void ReadNext(Chunk& chunk) {
    const std::size_t want = std::min(chunk_size_, size_ - read_);
    std::size_t got = 0;
    while (got < want) {
      const std::size_t n = file_->Read(read_buffer_.get() + got, want - got);
      if (n == 0) break;
      got += n;
    }
    if (got < want) {
      throw ReadError(name_, "It delivered " + std::to_string(read_ + got) + " of its " +
                                 std::to_string(size_) + " bytes");
    }
    const std::size_t at = read_;
    read_ += got;
    const std::string_view piece(read_buffer_.get(), got);

    if (nul_ != std::string::npos) return;  // only read on, for the checks at the end
    if (const std::size_t nul = FindNul(piece); nul != std::string::npos) {
      nul_ = at + nul;
      return;
    }
    if (!fixed_.has_value() && read_ > fed_) {
      const bool ascii_before = detector_.AllAscii();
      detector_.Feed(piece.substr(fed_ - at));
      fed_ = read_;
      const CodePage cp = detector_.Result();
      if (cp != code_page_) {
        code_page_ = cp;
        if (!ascii_before) {
          // Bytes already handed over read otherwise now: from the start,
          // which the store empties first.
          splitter_.emplace(cp, sink_);
          sink_.Restart();
          file_->Seek(0);
          read_ = 0;
          chunk.restart = true;
          written_ = 0;
          longest_ = detail::LongestSoFar();
          return;
        }
        // ASCII so far reads the same in every code page.
        splitter_->set_code_page(cp);
      }
    }
    char* const into = PlaceFor(chunk, got);
    sink_.Start(piece, splitter_->AwaitsLfAfterCr() && piece.front() == '\n', into, written_,
                chunk.starts, chunk.notes, longest_);
    splitter_->Feed(piece);
    chunk.size = sink_.Finish();
  }

  // Set before the thread starts, or the reader's own.
  std::string name_;
  std::unique_ptr<InputFile> file_;
  std::size_t size_;
  std::optional<CodePage> fixed_;
  CodePage code_page_ = CodePage::kGbk936;
  std::size_t chunk_size_ = 0;
  std::size_t read_ = 0;                 // bytes of the file read
  std::size_t fed_ = 0;                  // bytes the code page was taken from
  std::size_t nul_ = std::string::npos;  // the first NUL byte
  std::unique_ptr<char[]> read_buffer_;  // one chunk as read, never zero-filled
  NormalizingSink sink_;
  std::optional<BreakSplitter<NormalizingSink>> splitter_;
  CodePageDetector detector_;
  detail::LongestSoFar longest_;
  TextStore::AppendRoom room_;  // set by Begin(), before the reading
  bool in_room_ = false;        // chunks still go into the room
  std::size_t written_ = 0;     // where the next chunk's text goes in the whole text

  // Chunk i % kAhead is the reader's while it is filled, then the caller's
  // until Done().
  std::array<Chunk, kAhead> chunks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t ready_ = 0;  // filled and not yet given back
  std::size_t taken_ = 0;  // given back so far
  bool begun_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once everything above is made
};

TextLoad::TextLoad(const std::string& name, std::size_t capacity, std::optional<CodePage> code_page,
                   std::size_t chunk)
    : capacity_(capacity) {
  auto file = std::make_unique<InputFile>(name);
  size_ = file->Size();
  // A normalised text is never shorter than its source.
  if (size_ > capacity) throw EInvalidOperation();
  if (code_page.has_value()) code_page_ = *code_page;
  reader_ = std::make_unique<Reader>(name, std::move(file), size_, code_page, chunk);
}

TextLoad::~TextLoad() = default;

std::size_t TextLoad::Room() const {
  // Every break may double; the store grows a gap of an eighth on top.
  return std::min(capacity_, size_ * 2) + std::min(capacity_, size_ * 2) / 8 + 64;
}

void TextLoad::Begin(TextStore& store) { reader_->Begin(store.RoomForAppends()); }

bool TextLoad::Step(std::size_t budget, TextStore& store) {
  if (done_) return true;
  // A load that failed has nothing more to give.
  if (error_) std::rethrow_exception(error_);
  if (!reader_->begun()) Begin(store);
  std::size_t left = std::max<std::size_t>(budget, 1);
  while (left > 0 && !done_) {
    PrepareAhead(store);
    Reader::Chunk& chunk = reader_->Next();
    // The chunk goes back to the reader however this ends.
    struct GiveBack {
      Reader& reader;
      ~GiveBack() { reader.Done(); }
    } give_back{*reader_};
    if (chunk.restart) {
      store.Replace(0, store.size(), {});
      longest_ = detail::LongestSoFar();
    }
    if (chunk.size > 0) {
      if (chunk.place != store.size()) {
        throw std::logic_error("TextLoad::Step: the store was changed during the load");
      }
      if (store.size() + chunk.size > capacity_) throw EInvalidOperation();
      if (chunk.in_room) {
        store.AppendWritten(chunk.size, chunk.starts);
      } else {
        store.AppendIndexed(std::string_view(chunk.bytes.get(), chunk.size), chunk.starts);
      }
    }
    longest_ = chunk.longest;
    if (!chunk.notes.empty()) store.AddNotes(chunk.notes);
    left -= std::min(left, chunk.read_to > taken_ ? chunk.read_to - taken_ : std::size_t{1});
    taken_ = chunk.read_to;
    code_page_ = chunk.code_page;
    if (chunk.last) {
      reader_->LetGoOfRoom();
      if (chunk.error) {
        error_ = chunk.error;
        std::rethrow_exception(error_);
      }
      done_ = true;
    }
  }
  return done_;
}

void TextLoad::PrepareAhead(const TextStore& store) {
  // The reader writes into the room's pages; the thread that steps, which
  // waits for it otherwise, gives them their memory ahead of its writes, a
  // piece a step so that the first rows do not wait for it.
  constexpr std::size_t kAheadOfText = std::size_t{16} << 20;
  constexpr std::size_t kPiece = std::size_t{2} << 20;
  const TextStore::AppendRoom room = store.RoomForAppends();
  if (!room.block) return;
  const std::size_t end = room.at + room.size;
  if (prepared_ < room.at) prepared_ = room.at;
  const std::size_t target = std::min(end, room.at + kAheadOfText);
  if (prepared_ >= target) return;
  const std::size_t to = std::min(target, prepared_ + kPiece);
  PreparePages(room.block.get() + prepared_, to - prepared_);
  prepared_ = to;
}

std::pair<std::size_t, std::size_t> TextLoad::LongestRow(const TextStore& store) const {
  return longest_.WithLast(store.size());
}

double TextLoad::Fraction() const {
  return size_ == 0 ? 1.0 : static_cast<double>(taken_) / static_cast<double>(size_);
}

}  // namespace kvt7
