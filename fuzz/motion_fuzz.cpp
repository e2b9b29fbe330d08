// Differential fuzz target: the motion reader on programs that the plain
// model writes (fuzz/model/motion_model.h) against the moves the model says
// they hold, read line by line and in pieces through the break rule, and
// the properties that hold for any input: each move starts where the one
// before it ended, an arc's start and end lie on its circle and it turns its
// way, lengths are at least the chord (less the tolerance of an arc's end),
// and the stored form is the moves given.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/break_splitter.h"
#include "core/text/motion.h"
#include "fuzz/chunking.h"
#include "fuzz/divergence.h"
#include "fuzz/model/motion_model.h"

namespace {

using kvt7::fuzz::ExpectSame;
using kvt7::fuzz::ExpectTrue;

struct Recorder : kvt7::MotionSink {
  std::vector<kvt7::MotionEvent> moves;
  std::vector<kvt7::MotionNote> notes;
  void Move(const kvt7::MotionEvent& e) override { moves.push_back(e); }
  void Note(const kvt7::MotionNote& n) override { notes.push_back(n); }
};

using Lines = kvt7::LinesTo<kvt7::MotionReader>;

std::string Describe(const kvt7::MotionEvent& e) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%lld %d %.4f %.4f %.4f", static_cast<long long>(e.line),
                static_cast<int>(e.kind), e.to.x, e.to.y, e.to.z);
  std::string s = buffer;
  if (kvt7::IsArc(e.kind)) {
    std::snprintf(buffer, sizeof buffer, " c %.4f %.4f", e.centre.x, e.centre.y);
    s += buffer;
  }
  return s + "\n";
}

std::string Describe(const kvt7::model::ModelMove& m) {
  kvt7::MotionEvent e;
  e.line = m.line;
  e.kind = static_cast<kvt7::MoveKind>(m.kind);
  e.to = {m.x, m.y, m.z};
  e.centre = {m.cx, m.cy, 0};
  return Describe(e);
}

// Reads `text` through the break rule in pieces.
Recorder ReadInPieces(std::string_view text, kvt7::MotionStore* store = nullptr) {
  Recorder recorder;
  struct Both : kvt7::MotionSink {
    Recorder* r;
    kvt7::MotionStore* s;
    void Move(const kvt7::MotionEvent& e) override {
      r->Move(e);
      if (s) s->Move(e);
    }
    void Note(const kvt7::MotionNote& n) override { r->Note(n); }
  } both;
  both.r = &recorder;
  both.s = store;
  kvt7::MotionReader reader(both);
  Lines lines{&reader};
  kvt7::BreakSplitter<Lines> splitter(kvt7::CodePage::kGbk936, lines);
  for (const std::string_view piece : kvt7::fuzz::Pieces(text)) splitter.Feed(piece);
  splitter.Finish();
  if (lines.open) lines.Break();
  return recorder;
}

void CheckProperties(std::string_view input, const Recorder& r) {
  kvt7::MotionPoint at;
  for (const kvt7::MotionEvent& e : r.moves) {
    ExpectTrue("a move starts where the last ended", input, e.from == at);
    at = e.to;
    const double chord = std::sqrt((e.to.x - e.from.x) * (e.to.x - e.from.x) +
                                   (e.to.y - e.from.y) * (e.to.y - e.from.y) +
                                   (e.to.z - e.from.z) * (e.to.z - e.from.z));
    // An arc's end may lie off its circle by the reader's tolerance.
    const double slack = kvt7::IsArc(e.kind) ? 0.002 + 0.001 * e.radius : 0.0;
    ExpectTrue("the length is at least the chord", input,
               e.length >= chord * (1 - 1e-9) - 1e-9 - slack);
    if (kvt7::IsArc(e.kind)) {
      const kvt7::MotionPoint s = kvt7::ToPlane(e.plane, e.from);
      const kvt7::MotionPoint t = kvt7::ToPlane(e.plane, e.to);
      const kvt7::MotionPoint c = kvt7::ToPlane(e.plane, e.centre);
      const double r1 = std::hypot(s.x - c.x, s.y - c.y), r2 = std::hypot(t.x - c.x, t.y - c.y);
      ExpectTrue("an arc's ends lie on its circle", input,
                 std::abs(r1 - r2) <= 0.002 + 0.001 * std::max(r1, r2) + 1e-9 &&
                     std::abs(e.radius - r1) <= 0.002 + 0.001 * r1 + 1e-9);
      ExpectTrue("an arc turns its way", input,
                 e.kind == kvt7::MoveKind::kArcCcw ? e.sweep > 0 : e.sweep < 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Any bytes: the properties, whole lines against pieces.
  {
    Recorder whole;
    kvt7::MotionReader reader(whole);
    Lines lines{&reader};
    kvt7::BreakSplitter<Lines> splitter(kvt7::CodePage::kGbk936, lines);
    splitter.Feed(input);
    splitter.Finish();
    if (lines.open) lines.Break();
    CheckProperties(input, whole);
    kvt7::MotionStore store;
    const Recorder pieces = ReadInPieces(input, &store);
    std::string a, b;
    for (const auto& e : whole.moves) a += Describe(e);
    for (const auto& e : pieces.moves) b += Describe(e);
    ExpectSame("the moves read in pieces", input, a, b);
    ExpectTrue("the notes read in pieces", input, whole.notes == pieces.notes);
    const kvt7::MotionMoves& m = store.moves();
    ExpectTrue("one stored move a move", input, m.moves.size() == whole.moves.size());
    for (std::size_t i = 0; i < m.moves.size(); ++i) {
      const kvt7::MotionEvent& e = whole.moves[i];
      ExpectTrue("the stored end point", input,
                 static_cast<float>(e.to.x) == m.moves[i].x &&
                     static_cast<float>(e.to.y) == m.moves[i].y &&
                     static_cast<float>(e.to.z) == m.moves[i].z);
      ExpectTrue("the stored arc", input, (m.ArcOf(i) != nullptr) == kvt7::IsArc(e.kind));
    }
  }

  // The model's programs: their moves, centres, feeds and unreadable lines.
  const kvt7::model::ModelProgram program = kvt7::model::MakeMotionProgram(input);
  const Recorder read = ReadInPieces(program.text);
  CheckProperties(program.text, read);
  std::string expected, actual;
  for (const auto& m : program.moves) expected += Describe(m);
  for (const auto& e : read.moves) actual += Describe(e);
  ExpectSame("the model's moves", program.text, expected, actual);
  for (std::size_t i = 0; i < read.moves.size() && i < program.moves.size(); ++i) {
    ExpectTrue("the feed", program.text,
               std::abs(read.moves[i].feed - program.moves[i].feed) < 1e-6);
  }
  std::vector<std::int64_t> unreadable;
  for (const kvt7::MotionNote& n : read.notes) {
    if (n.issue == kvt7::MotionIssue::kUnreadableLine) unreadable.push_back(n.line);
  }
  ExpectTrue("the lines that cannot be read", program.text, unreadable == program.unreadable);
  return 0;
}
