/*
 * Turns the events of a motion reader into a program's counts, lengths, extents and times. For
 * each line the reader calls back into a FigureCounter, which adds to the tally it points at; then
 * the rule decider says whether a block would follow, and LineRead closes the line. FiguresOfTally
 * derives the times from a finished tally, so tallies of separate runs can be joined first and
 * evaluated once. The stream class feeds the same bytes to a line splitter and a step block
 * finder, since the blocks found decide how the dwell is divided between program and stops.
 */
#include "core/convert/program_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/convert/stream_steps.h"
#include "core/text/break_splitter.h"
#include "core/text/line_breaks.h"

namespace kvt7 {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The time a dwell waits: a negative one waits nothing.
double WaitOf(double seconds) { return std::max(seconds, 0.0); }

// The dwell of a step block's lines, as the motion reader reads them.
double DwellOfLines(const std::vector<std::string_view>& lines) {
  // Negative dwells are raised to zero here just as FigureCounter::Dwell does, so that a block's
  // dwell can be subtracted from a tally's sum on equal terms.
  struct Sum : MotionSink {
    double seconds = 0;
    void Move(const MotionEvent&) override {}
    void Dwell(std::int64_t, double s) override { seconds += WaitOf(s); }
  } sum;
  MotionReader reader(sum);
  for (const std::string_view line : lines) reader.Line(line);
  return sum.seconds;
}

// The dwell is measured by running the generated lines through a motion reader, so it is what a
// reader makes of their text. The views point into `texts`, which must outlive the call.
double InsertedDwell(const TStepSettings& settings, const TStepRules& rules) {
  const StepBlockTexts texts(settings, rules, std::nullopt);
  const std::vector<std::string>& lines = texts.LinesOf(0);
  return DwellOfLines(std::vector<std::string_view>(lines.begin(), lines.end()));
}

// An empty range takes v as both ends, so no default zero gets into it: 200 and then 50 give {200,
// 200} and then {50, 200}.
void Widen(std::optional<ProgramFigures::Range>& range, double v) {
  if (!range) {
    range = ProgramFigures::Range{v, v};
  } else {
    range->min = std::min(range->min, v);
    range->max = std::max(range->max, v);
  }
}

}  // namespace

// Line numbers are copied as they stand, so both tallies must count lines from the same origin.
// The order matters: for tools and the program end, the earlier run wins.
void FigureTally::Join(const FigureTally& n) {
  lines += n.lines;
  motion_lines += n.motion_lines;
  rapid_moves += n.rapid_moves;
  feed_moves += n.feed_moves;
  arc_moves += n.arc_moves;
  stops += n.stops;
  if (n.any) {
    // Until `any` is set, min and max hold no point that was reached, so the other run's corners
    // are taken over instead of compared.
    if (!any) {
      min = n.min;
      max = n.max;
      any = true;
    } else {
      min = {std::min(min.x, n.min.x), std::min(min.y, n.min.y), std::min(min.z, n.min.z)};
      max = {std::max(max.x, n.max.x), std::max(max.y, n.max.y), std::max(max.z, n.max.z)};
    }
  }
  rapid_length_mm += n.rapid_length_mm;
  feed_length_mm += n.feed_length_mm;
  feed_s += n.feed_s;
  dwell_s += n.dwell_s;
  for (const ProgramFigures::Tool& t : n.tools) {
    // A tool that is already listed keeps its earlier line, which leaves the list in the order of
    // first calls.
    const bool known = std::any_of(tools.begin(), tools.end(),
                                   [&t](const ProgramFigures::Tool& k) { return k.t == t.t; });
    if (!known) tools.push_back(t);
  }
  if (n.feed) {
    Widen(feed, n.feed->min);
    Widen(feed, n.feed->max);
  }
  if (n.spindle) {
    Widen(spindle, n.spindle->min);
    Widen(spindle, n.spindle->max);
  }
  if (end_line == 0) end_line = n.end_line;
}

void FigureTally::Shift(std::int64_t by) {
  for (ProgramFigures::Tool& t : tools) t.line += by;
  if (end_line != 0) end_line += by;
}

void FigureCounter::Extend(const MotionPoint& p) {
  FigureTally& t = *tally_;
  if (!t.any) {
    t.min = t.max = p;
    t.any = true;
    return;
  }
  t.min = {std::min(t.min.x, p.x), std::min(t.min.y, p.y), std::min(t.min.z, p.z)};
  t.max = {std::max(t.max.x, p.x), std::max(t.max.y, p.y), std::max(t.max.z, p.z)};
}

void FigureCounter::Move(const MotionEvent& e) {
  if (also_ != nullptr) also_->Move(e);
  FigureTally& t = *tally_;
  // A flag and not a count: a line with several moves adds one to motion_lines when LineRead reads
  // and clears it.
  moved_ = true;
  // The path from where the move starts: the first move from the program's
  // start, a move after G92 or G28 from where that left the tool.
  Extend(e.from);
  Extend(e.to);
  switch (e.kind) {
    // Rapids leave before the feed sums below. Their time follows later from the summed length and
    // the rapid rate, in FiguresOfTally.
    case MoveKind::kRapid:
      ++t.rapid_moves;
      t.rapid_length_mm += e.length;
      return;
    case MoveKind::kFeed:
      ++t.feed_moves;
      break;
    case MoveKind::kArcCw:
    case MoveKind::kArcCcw: {
      ++t.arc_moves;
      // The arc's extremes: where it passes the plane's axis directions.
      const MotionPoint s = ToPlane(e.plane, e.from);
      const MotionPoint c = ToPlane(e.plane, e.centre);
      const double start = std::atan2(s.y - c.y, s.x - c.x);
      for (int m = 0; m < 4; ++m) {
        const double angle = m * kPi / 2;
        // The turn from the arc's start to this axis direction, measured the way the arc runs.
        // fmod keeps the sign, so a negative turn gets a full circle added. An arc from 10 degrees
        // with a sweep of +90 reaches the direction at 90 (turn 80) but not the one at 180 (turn
        // 170).
        double d = e.sweep > 0 ? angle - start : start - angle;
        d = std::fmod(d, 2 * kPi);
        if (d < 0) d += 2 * kPi;
        if (d > std::abs(e.sweep)) continue;
        // The point is put at the start's height. On a helix the true height lies between those of
        // the two ends, which are both in the box already.
        Extend(FromPlane(
            e.plane, {c.x + e.radius * std::cos(angle), c.y + e.radius * std::sin(angle), s.z}));
      }
      break;
    }
  }
  t.feed_length_mm += e.length;
  t.feed_s += e.minutes * 60;
}

void FigureCounter::Dwell(std::int64_t, double seconds) { tally_->dwell_s += WaitOf(seconds); }

void FigureCounter::Tool(std::int64_t line, std::int64_t tool) {
  // The table answers for the current tally alone, as CountInto clears it. Each tally thus lists
  // its own first calls, and Join drops the repeats.
  if (tools_.try_emplace(tool, tally_->tools.size()).second) {
    tally_->tools.push_back({tool, line});
  }
}

void FigureCounter::FeedRate(std::int64_t, double feed) { Widen(tally_->feed, feed); }

void FigureCounter::SpindleSpeed(std::int64_t, double speed) { Widen(tally_->spindle, speed); }

// Notes leave no trace in the tally; whoever needs them has to collect them and hand them to
// FiguresOfTally.
void FigureCounter::Note(const MotionNote& note) {
  if (also_ != nullptr) also_->Note(note);
}

double InsertedStopDwell(const TStepSettings& settings, const TStepRules& rules) {
  return InsertedDwell(settings, rules);
}

ProgramFigures FiguresOfTally(const FigureTally& tally, std::vector<MotionNote> unread,
                              const std::optional<StepBlocks>& blocks,
                              const ProgramFigureSettings& settings, double stop_dwell) {
  ProgramFigures f;
  f.lines = tally.lines;
  f.motion_lines = tally.motion_lines;
  f.rapid_moves = tally.rapid_moves;
  f.feed_moves = tally.feed_moves;
  f.arc_moves = tally.arc_moves;
  f.stops = tally.stops;
  // Without a point reached the three ranges stay empty, and the JSON shows null for the extents.
  if (tally.any) {
    f.x = ProgramFigures::Range{tally.min.x, tally.max.x};
    f.y = ProgramFigures::Range{tally.min.y, tally.max.y};
    f.z = ProgramFigures::Range{tally.min.z, tally.max.z};
  }
  f.rapid_length_mm = tally.rapid_length_mm;
  f.feed_length_mm = tally.feed_length_mm;
  f.tools = tally.tools;
  f.feed = tally.feed;
  f.spindle = tally.spindle;
  f.unread = std::move(unread);
  double own_dwell = tally.dwell_s;
  double block_stops = 0;
  if (blocks && blocks->block_count > 0) {
    f.step_blocks = blocks->block_count;
    // Measured from the lines of the held block itself, apart from `stop_dwell`, which belongs to
    // the blocks that processing would insert.
    const double block_dwell = DwellOfLines({blocks->block.mode_line, blocks->block.dwell_line});
    // The dwell lines of the blocks are lines S + 2, S + 5, ...; those up to
    // the program end were read among the program's dwells.
    std::int64_t read = blocks->block_count;
    if (tally.end_line > 0) {
      const std::int64_t before = tally.end_line - blocks->start_line - 2;
      read = before < 0 ? 0 : std::min(read, before / 3 + 1);
    }
    own_dwell -= static_cast<double>(read) * block_dwell;
    // Uses the whole block count, not `read`: three blocks with a dwell of 2 s and a stop time of
    // 5 s make 21 s.
    block_stops = static_cast<double>(f.step_blocks) * (block_dwell + settings.stop_time);
  }
  ProgramFigures::Times& t = f.time_s;
  t.feed = tally.feed_s;
  // A rate of zero or less counts no rapid time instead of dividing by it. 2500 mm at 5000 mm/min
  // are 30 s.
  t.rapid = settings.rapid_rate > 0 ? f.rapid_length_mm / settings.rapid_rate * 60 : 0;
  // Subtracting the blocks' dwell can leave a rounding error just below zero.
  t.dwell = std::max(own_dwell, 0.0);
  t.stops = block_stops + static_cast<double>(f.stops) * (stop_dwell + settings.stop_time);
  t.total_without_stops = t.feed + t.rapid + t.dwell;
  t.total = t.total_without_stops + t.stops;
  return f;
}

// The reader gets this object as its sink and the counter points at tally_, so the object must
// stay where it was built.
ProgramFigureReader::ProgramFigureReader(const ProgramFigureSettings& settings)
    : settings_(settings),
      reader_(*this),
      decider_(settings.settings, settings.rules),
      stop_dwell_(InsertedDwell(settings.settings, settings.rules)) {}

void ProgramFigureReader::Feed(const char* data, std::size_t size) { reader_.Feed(data, size); }

// The reader must end the line first: that brings out its last events and the number and state
// that the decider and the counter use.
void ProgramFigureReader::End() {
  reader_.End();
  const bool stop = decider_.Next(reader_.number(), reader_.line(), reader_.state()) != kNoBlock;
  counter_.LineRead(reader_.number(), reader_.state().after_end, stop);
}

ProgramFigures ProgramFigureReader::Finish(const std::optional<StepBlocks>& blocks) {
  ProgramFigures f = FiguresOfTally(tally_, std::move(unread_), blocks, settings_, stop_dwell_);
  // CountInto also clears the counter's tool table; otherwise tools of the finished program would
  // be missing from the next tally.
  tally_ = FigureTally();
  counter_.CountInto(tally_);
  unread_.clear();
  return f;
}

struct ProgramFigureStream::Impl {
  // Lines to the figures as the splitter ends them.
  using Lines = LinesTo<ProgramFigureReader>;

  Impl(const ProgramFigureSettings& settings, CodePage cp)
      : reader(settings), lines{&reader}, splitter(cp, lines), finder(cp) {}

  // The order of these members matters: each of the first three is handed to the next one's
  // constructor.
  ProgramFigureReader reader;
  Lines lines;
  BreakSplitter<Lines> splitter;
  StreamStepFinder finder;
};

ProgramFigureStream::ProgramFigureStream(const ProgramFigureSettings& settings, CodePage cp)
    : impl_(std::make_unique<Impl>(settings, cp)) {}

ProgramFigureStream::~ProgramFigureStream() = default;

std::size_t ProgramFigureStream::Feed(std::string_view chunk) {
  return FeedWithoutNul(chunk, bytes_in_, [this](std::string_view fed) {
    impl_->splitter.Feed(fed);
    impl_->finder.Feed(fed);
  });
}

// Both must change over at the same byte, or the lines counted and the lines searched for blocks
// could differ.
void ProgramFigureStream::SetCodePage(CodePage cp) {
  impl_->splitter.set_code_page(cp);
  impl_->finder.SetCodePage(cp);
}

ProgramFigures ProgramFigureStream::Finish() {
  impl_->splitter.Finish();
  // A last line without a line end is still open once the splitter is done; Break closes it so
  // that it is counted.
  if (impl_->lines.open) impl_->lines.Break();
  return impl_->reader.Finish(impl_->finder.Finish());
}

ProgramFigures FiguresOfText(std::string_view text, CodePage cp,
                             const ProgramFigureSettings& settings) {
  ProgramFigureStream stream(settings, cp);
  stream.Feed(text);
  return stream.Finish();
}

namespace {

// A number with at most three decimals, trailing zeros left out.
std::string Number(double v) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(v)) return "null";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  std::string s = buffer;
  // 12.500 becomes 12.5 and 3.000 becomes 3. The point is looked for first because without one the
  // zeros belong to the whole number.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // -0.0002 is printed as -0.000, which the trimming leaves as -0.
  if (s == "-0") s = "0";
  return s;
}

std::string Integer(std::int64_t v) { return std::to_string(v); }

std::string RangeJson(const std::optional<ProgramFigures::Range>& r) {
  if (!r) return "null";
  return "[" + Number(r->min) + ", " + Number(r->max) + "]";
}

// A JSON string of ASCII text.
std::string Quoted(std::string_view text) {
  // The quote and the backslash are all that is escaped, so the text must hold no control
  // characters, which JSON does not allow in a string as they are.
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string FiguresJson(const ProgramFigures& f) {
  std::string j = "{\n";
  // The value must be JSON already; plain text has to go through Quoted first. Just the closing
  // key passes `last`, since no comma may follow it, so new keys belong before time_s.
  const auto field = [&j](std::string_view key, const std::string& value, bool last = false) {
    j += "  \"";
    j += key;
    j += "\": ";
    j += value;
    j += last ? "\n" : ",\n";
  };
  field("lines", Integer(f.lines));
  field("motion_lines", Integer(f.motion_lines));
  field("rapid_moves", Integer(f.rapid_moves));
  field("feed_moves", Integer(f.feed_moves));
  field("arc_moves", Integer(f.arc_moves));
  field("step_blocks", Integer(f.step_blocks));
  field("stops", Integer(f.stops));
  // Testing x is enough, because FiguresOfTally sets the three ranges together.
  field("extents", f.x ? "{\"x\": " + RangeJson(f.x) + ", \"y\": " + RangeJson(f.y) +
                             ", \"z\": " + RangeJson(f.z) + "}"
                       : std::string("null"));
  field("rapid_length_mm", Number(f.rapid_length_mm));
  field("feed_length_mm", Number(f.feed_length_mm));
  std::string tools = "[";
  for (std::size_t i = 0; i < f.tools.size(); ++i) {
    if (i > 0) tools += ", ";
    tools += "{\"t\": " + Integer(f.tools[i].t) + ", \"line\": " + Integer(f.tools[i].line) + "}";
  }
  field("tools", tools + "]");
  field("feed", RangeJson(f.feed));
  field("spindle", RangeJson(f.spindle));
  std::string unread = "[";
  for (std::size_t i = 0; i < f.unread.size(); ++i) {
    unread += i > 0 ? ",\n    " : "\n    ";
    unread += "{\"line\": " + Integer(f.unread[i].line) +
              ", \"reason\": " + Quoted(MotionIssueText(f.unread[i].issue)) + "}";
  }
  field("unread", unread + (f.unread.empty() ? "]" : "\n  ]"));
  const ProgramFigures::Times& t = f.time_s;
  field("time_s",
        "{\"feed\": " + Number(t.feed) + ", \"rapid\": " + Number(t.rapid) +
            ", \"dwell\": " + Number(t.dwell) + ", \"stops\": " + Number(t.stops) +
            ", \"total\": " + Number(t.total) +
            ", \"total_without_stops\": " + Number(t.total_without_stops) + "}",
        true);
  j += "}\n";
  return j;
}

}  // namespace kvt7
