// Progress of a conversion on standard error: a line that updates itself on
// a terminal, or FILTER_PROGRESS=N lines, the way input filters of CNC
// controllers report their progress.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"

namespace kvt7::cli {

class Progress {
 public:
  using Writer = std::function<void(std::string_view)>;
  // Inputs from this size on get the terminal line.
  static constexpr std::uint64_t kTerminalThreshold = std::uint64_t{4} << 20;

  // `control_codes`: the terminal takes "\x1b[K" to clear the line; without
  // it the line is cleared by overwriting it with blanks.
  Progress(ProgressMode mode, bool to_terminal, Writer write, bool control_codes = true);

  // A new input begins; `size` is empty when it is not known (a pipe).
  void Start(std::string_view name, std::optional<std::uint64_t> size);
  // `done` bytes of the input have been converted.
  void Advance(std::uint64_t done);
  // The input is over; `completed` is false after a failure.
  void Finish(bool completed);
  // Takes the terminal line away, so that other output to the terminal (the
  // check's warnings on standard output) starts on a line of its own; the
  // next percent shows it again.
  void Clear();

 private:
  void Show(int percent);

  ProgressMode mode_;
  bool to_terminal_;
  Writer write_;
  bool control_codes_;
  std::size_t line_length_ = 0;  // of the terminal line last shown
  std::string name_;
  std::optional<std::uint64_t> size_;
  bool active_ = false;     // this input's progress is shown
  int shown_ = -1;          // the last percent shown
  bool on_screen_ = false;  // the terminal line stands on the terminal
};

}  // namespace kvt7::cli
