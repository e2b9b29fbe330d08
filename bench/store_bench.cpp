// Speed of the text box's store on a generated G-code-like text: adopting
// the loaded bytes, Enter at the end of the text as loaded, edits in the
// middle and at the end (the first one moves the gap or grows the block;
// keystrokes after it: typing, Enter and Backspace over a break), row
// lookups, the whole text as one run of bytes after a middle edit next to a
// memcpy of as many bytes, and the memory the store holds. Prints figures;
// it asserts nothing.
//   store_bench [MEGABYTES]   (default 100)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/gcode_sample.h"
#include "core/document/text_store.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t g_sink = 0;  // keeps results alive so that no work is left out

std::string Generate(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 256);
  kvt7::bench::MakeGcodeLike(bytes, [&text](const std::string& piece) { text += piece; });
  return text;
}

// A copy of `text` whose capacity is exactly its size, as a file read whole.
std::string ExactCopy(const std::string& text) { return std::string(text.data(), text.size()); }

// A copy with a spare eighth, as a text whose breaks were normalised.
std::string SpareCopy(const std::string& text) {
  std::string copy;
  copy.reserve(text.size() + text.size() / 8);
  copy.append(text);
  return copy;
}

void Line(const char* name, double seconds, const char* note = "") {
  if (seconds < 1e-3) {
    std::printf("%-48s %10.2f us %s\n", name, seconds * 1e6, note);
  } else {
    std::printf("%-48s %10.2f ms %s\n", name, seconds * 1e3, note);
  }
}

// Each of `n` edits, timed one by one: the median and the largest.
template <class Edit>
void Keystrokes(const char* name, int n, Edit edit) {
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    const auto start = Clock::now();
    edit(i);
    times.push_back(Since(start));
  }
  std::sort(times.begin(), times.end());
  std::printf("%-48s %10.2f us median, %.2f us largest (%d edits)\n", name,
              times[times.size() / 2] * 1e6, times.back() * 1e6, n);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::string text = Generate(megabytes * 1000 * 1000);
  std::printf("text: %zu bytes\n", text.size());

  // Adoption: the row index is built, the bytes are not copied.
  double adopt = 1e9;
  for (int run = 0; run < 3; ++run) {
    std::string bytes = ExactCopy(text);
    const auto start = Clock::now();
    kvt7::TextStore store(std::move(bytes));
    adopt = std::min(adopt, Since(start));
    g_sink += store.RowCount();
  }
  Line("adopt (construct from std::string&&), best of 3", adopt);

  {
    kvt7::TextStore store{ExactCopy(text)};
    const std::size_t middle = store.RowStart(store.RowCount() / 2) + 3;
    auto start = Clock::now();
    store.Replace(middle, 0, "7");
    Line("first Replace in the middle, no spare capacity", Since(start), "(grows the block)");
  }

  {
    // The text as loaded, Ctrl+End and a program written on at its end.
    kvt7::TextStore loaded{SpareCopy(text)};
    std::size_t end = loaded.size();
    Keystrokes("Enter at the end of the text as loaded", 200, [&](int) {
      loaded.Replace(end, 0, "\r\n");
      end += 2;
    });
  }

  kvt7::TextStore store{SpareCopy(text)};
  std::printf("rows: %zu\n", store.RowCount());
  const std::size_t middle = store.RowStart(store.RowCount() / 2) + 3;
  auto start = Clock::now();
  store.Replace(middle, 0, "7");
  Line("first Replace in the middle, spare capacity", Since(start), "(moves the gap)");

  std::size_t caret = middle + 1;
  Keystrokes("typing in the middle, per keystroke", 1000, [&](int i) {
    store.Replace(caret, 0, std::string_view("0123456789" + i % 10, 1));
    ++caret;
  });
  Keystrokes("Backspace in the middle, per keystroke", 1000, [&](int) {
    store.Replace(caret - 1, 1, {});
    --caret;
  });
  Keystrokes("Enter (CR LF, a new row) in the middle", 200, [&](int) {
    store.Replace(caret, 0, "\r\n");
    caret += 2;
  });
  Keystrokes("Backspace over CR LF (a row less) in the middle", 200, [&](int) {
    store.Replace(caret - 2, 2, {});
    caret -= 2;
  });
  // The same at the end of the text, where a program is written on: the
  // first Enter there moves the gap and the step from the middle.
  std::size_t end = store.size();
  Keystrokes("Enter (CR LF, a new row) at the end", 200, [&](int) {
    store.Replace(end, 0, "\r\n");
    end += 2;
  });
  Keystrokes("Backspace over CR LF (a row less) at the end", 200, [&](int) {
    store.Replace(end - 2, 2, {});
    end -= 2;
  });
  Keystrokes("typing at the end, per keystroke", 1000, [&](int i) {
    store.Replace(end, 0, std::string_view("0123456789" + i % 10, 1));
    ++end;
  });
  // Typing after the caret jumped half the text away: the gap and
  // the pending shift of the row starts move there.
  std::size_t far = caret;
  Keystrokes("keystroke after a jump of half the text", 20, [&](int i) {
    far = (i % 2 == 0) ? store.size() / 4 : store.size() * 3 / 4;
    store.Replace(far, 0, "x");
  });

  // Lookups.
  std::uint32_t random = 1;
  const auto next = [&random] {
    random = random * 1103515245u + 12345u;
    return random >> 4;
  };
  constexpr int kLookups = 1000000;
  start = Clock::now();
  for (int i = 0; i < kLookups; ++i) g_sink += store.RowOf(next() % store.size());
  Line("RowOf, per lookup", Since(start) / kLookups);
  start = Clock::now();
  for (int i = 0; i < kLookups; ++i) g_sink += store.RowStart(next() % store.RowCount());
  Line("RowStart, per lookup", Since(start) / kLookups);

  // The whole text after a middle edit: the gap goes to the end.
  store.Replace(store.size() / 2, 0, "y");
  const std::size_t moved = store.size() - store.size() / 2 - 1;
  start = Clock::now();
  const std::string_view whole = store.Text();
  const double text_time = Since(start);
  g_sink += static_cast<unsigned char>(whole[whole.size() / 2]);
  Line("Text() after a middle edit", text_time, "(moves the gap to the end)");
  std::string copy(whole.size(), '\0');
  start = Clock::now();
  std::memcpy(copy.data(), whole.data() + whole.size() - moved, moved);
  Line("memcpy of the same bytes (baseline)", Since(start));
  start = Clock::now();
  std::memcpy(copy.data(), whole.data(), whole.size());
  Line("memcpy of the whole text", Since(start));
  g_sink += static_cast<unsigned char>(copy[copy.size() / 3]);

  std::printf("%-48s %10.1f MB for %.1f MB of text (%.3f x)\n", "MemoryUsed",
              static_cast<double>(store.MemoryUsed()) / 1e6,
              static_cast<double>(store.size()) / 1e6,
              static_cast<double>(store.MemoryUsed()) / static_cast<double>(store.size()));
  std::printf("(checksum %zu)\n", g_sink);
  return 0;
}
