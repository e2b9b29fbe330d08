/*
 * Turns byte counts into percentages and writes them through the given writer, as a terminal line
 * or as filter lines. Start decides whether this input is shown and resets the last percent, so it
 * must come before Advance and Finish. Show drops a percent that is no higher than the last one.
 */
#include "cli/progress.h"

namespace kvt7::cli {

Progress::Progress(ProgressMode mode, bool to_terminal, Writer write, bool control_codes)
    : mode_(mode),
      to_terminal_(to_terminal),
      write_(std::move(write)),
      control_codes_(control_codes) {}

void Progress::Start(std::string_view name, std::optional<std::uint64_t> size) {
  name_ = name;
  size_ = size;
  shown_ = -1;
  switch (mode_) {
    case ProgressMode::kNone:
      active_ = false;
      break;
    case ProgressMode::kFilter:
      active_ = true;
      break;
    case ProgressMode::kAuto:
      active_ = to_terminal_ && size.has_value() && *size >= kTerminalThreshold;
      break;
  }
}

void Progress::Advance(std::uint64_t done) {
  // With an unknown size, filter mode reports nothing until Finish writes 100.
  if (!active_ || !size_) return;
  // An input that grows while it is read stays at 100.
  const std::uint64_t percent = *size_ == 0 || done >= *size_ ? 100 : done * 100 / *size_;
  Show(static_cast<int>(percent));
}

void Progress::Finish(bool completed) {
  if (!active_) return;
  if (completed) Show(100);
  // Must run before active_ is reset, since Clear does nothing when inactive.
  Clear();
  active_ = false;
}

void Progress::Clear() {
  if (!active_ || mode_ != ProgressMode::kAuto || !on_screen_) return;
  if (control_codes_) {
    write_("\r\x1b[K");  // clear the line
  } else {
    write_("\r" + std::string(line_length_, ' ') + "\r");
  }
  on_screen_ = false;
}

void Progress::Show(int percent) {
  if (percent <= shown_) return;
  shown_ = percent;
  std::string line;
  if (mode_ == ProgressMode::kFilter) {
    line.append("FILTER_PROGRESS=").append(std::to_string(percent)).append("\n");
  } else {
    line.append("\r").append(kProgramName).append(": ").append(name_).append(" ");
    line.append(std::to_string(percent)).append("%");
    // The leading carriage return takes no column, so it isn't counted among the blanks.
    line_length_ = line.size() - 1;
    on_screen_ = true;
  }
  write_(line);
}

}  // namespace kvt7::cli
