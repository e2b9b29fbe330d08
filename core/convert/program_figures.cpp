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
  struct Sum : MotionSink {
    double seconds = 0;
    void Move(const MotionEvent&) override {}
    void Dwell(std::int64_t, double s) override { seconds += WaitOf(s); }
  } sum;
  MotionReader reader(sum);
  for (const std::string_view line : lines) reader.Line(line);
  return sum.seconds;
}

double InsertedDwell(const TStepSettings& settings, const TStepRules& rules) {
  const StepBlockTexts texts(settings, rules, std::nullopt);
  const std::vector<std::string>& lines = texts.LinesOf(0);
  return DwellOfLines(std::vector<std::string_view>(lines.begin(), lines.end()));
}

void Widen(std::optional<ProgramFigures::Range>& range, double v) {
  if (!range) {
    range = ProgramFigures::Range{v, v};
  } else {
    range->min = std::min(range->min, v);
    range->max = std::max(range->max, v);
  }
}

}  // namespace

ProgramFigureReader::ProgramFigureReader(const ProgramFigureSettings& settings)
    : settings_(settings),
      reader_(*this),
      decider_(settings.settings, settings.rules),
      stop_dwell_(InsertedDwell(settings.settings, settings.rules)) {}

void ProgramFigureReader::Feed(const char* data, std::size_t size) { reader_.Feed(data, size); }

void ProgramFigureReader::End() {
  moved_ = false;
  reader_.End();
  ++figures_.lines;
  if (moved_) ++figures_.motion_lines;
  if (end_line_ == 0 && reader_.state().after_end) end_line_ = reader_.number();
  if (decider_.Next(reader_.number(), reader_.line(), reader_.state()) != kNoBlock) {
    ++figures_.stops;
  }
}

void ProgramFigureReader::Extend(const MotionPoint& p) {
  if (!any_) {
    min_ = max_ = p;
    any_ = true;
    return;
  }
  min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z)};
  max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z)};
}

void ProgramFigureReader::Move(const MotionEvent& e) {
  moved_ = true;
  Extend(e.to);
  switch (e.kind) {
    case MoveKind::kRapid:
      ++figures_.rapid_moves;
      figures_.rapid_length_mm += e.length;
      return;
    case MoveKind::kFeed:
      ++figures_.feed_moves;
      break;
    case MoveKind::kArcCw:
    case MoveKind::kArcCcw: {
      ++figures_.arc_moves;
      // The arc's extremes: where it passes the plane's axis directions.
      const MotionPoint s = ToPlane(e.plane, e.from);
      const MotionPoint c = ToPlane(e.plane, e.centre);
      const double start = std::atan2(s.y - c.y, s.x - c.x);
      for (int m = 0; m < 4; ++m) {
        const double angle = m * kPi / 2;
        double d = e.sweep > 0 ? angle - start : start - angle;
        d = std::fmod(d, 2 * kPi);
        if (d < 0) d += 2 * kPi;
        if (d > std::abs(e.sweep)) continue;
        Extend(FromPlane(
            e.plane, {c.x + e.radius * std::cos(angle), c.y + e.radius * std::sin(angle), s.z}));
      }
      break;
    }
  }
  figures_.feed_length_mm += e.length;
  figures_.time_s.feed += e.minutes * 60;
}

void ProgramFigureReader::Dwell(std::int64_t, double seconds) { dwell_ += WaitOf(seconds); }

void ProgramFigureReader::Tool(std::int64_t line, std::int64_t tool) {
  if (tool_index_.try_emplace(tool, figures_.tools.size()).second) {
    figures_.tools.push_back({tool, line});
  }
}

void ProgramFigureReader::FeedRate(std::int64_t, double feed) { Widen(figures_.feed, feed); }

void ProgramFigureReader::SpindleSpeed(std::int64_t, double speed) {
  Widen(figures_.spindle, speed);
}

void ProgramFigureReader::Note(const MotionNote& note) { figures_.unread.push_back(note); }

ProgramFigures ProgramFigureReader::Finish(const std::optional<StepBlocks>& blocks) {
  ProgramFigures f = std::move(figures_);
  figures_ = ProgramFigures();
  if (any_) {
    f.x = ProgramFigures::Range{min_.x, max_.x};
    f.y = ProgramFigures::Range{min_.y, max_.y};
    f.z = ProgramFigures::Range{min_.z, max_.z};
  }
  double own_dwell = dwell_;
  double block_stops = 0;
  if (blocks && blocks->block_count > 0) {
    f.step_blocks = blocks->block_count;
    const double block_dwell = DwellOfLines({blocks->block.mode_line, blocks->block.dwell_line});
    // The dwell lines of the blocks are lines S + 2, S + 5, ...; those up to
    // the program end were read among the program's dwells.
    std::int64_t read = blocks->block_count;
    if (end_line_ > 0) {
      const std::int64_t before = end_line_ - blocks->start_line - 2;
      read = before < 0 ? 0 : std::min(read, before / 3 + 1);
    }
    own_dwell -= static_cast<double>(read) * block_dwell;
    block_stops = static_cast<double>(f.step_blocks) * (block_dwell + settings_.stop_time);
  }
  ProgramFigures::Times& t = f.time_s;
  t.rapid = settings_.rapid_rate > 0 ? f.rapid_length_mm / settings_.rapid_rate * 60 : 0;
  t.dwell = std::max(own_dwell, 0.0);
  t.stops = block_stops + static_cast<double>(f.stops) * (stop_dwell_ + settings_.stop_time);
  t.total_without_stops = t.feed + t.rapid + t.dwell;
  t.total = t.total_without_stops + t.stops;
  return f;
}

struct ProgramFigureStream::Impl {
  // Lines to the figures as the splitter ends them.
  using Lines = LinesTo<ProgramFigureReader>;

  Impl(const ProgramFigureSettings& settings, CodePage cp)
      : reader(settings), lines{&reader}, splitter(cp, lines), finder(cp) {}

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

void ProgramFigureStream::SetCodePage(CodePage cp) {
  impl_->splitter.set_code_page(cp);
  impl_->finder.SetCodePage(cp);
}

ProgramFigures ProgramFigureStream::Finish() {
  impl_->splitter.Finish();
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
  if (!std::isfinite(v)) return "null";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", v);
  std::string s = buffer;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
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
