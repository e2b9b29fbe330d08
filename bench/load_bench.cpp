// Speed of the text box's load of a file, without the window: the file read
// chunk by chunk into a document (NUL check, code page, breaks normalised,
// rows indexed), in steps of the size the window's slices use, next to the
// floor of reading the same file into one buffer and touching fresh memory
// for it. Prints figures; it asserts nothing.
//   load_bench FILE [RUNS]   (default 7 runs; the file should be in the page
//                             cache: it is read once before the runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/document/text_document.h"
#include "core/document/text_load.h"
#include "core/files/file_io.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::size_t g_sink = 0;

// The floor: the file read into fresh memory of its size in 1 MiB reads.
double ReadFloor(const std::string& name) {
  const auto start = Clock::now();
  kvt7::InputFile file(name);
  const std::size_t size = file.Size();
  std::unique_ptr<char[]> block(new char[size + 1]);
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = file.Read(block.get() + at, std::min<std::size_t>(size - at, 1 << 20));
    if (n == 0) break;
    at += n;
  }
  g_sink += static_cast<unsigned char>(block[at / 2]);
  return MsSince(start);
}

// The document's load in steps of `budget` bytes, as the window runs it.
double Load(const std::string& name, std::size_t budget, std::size_t& rows) {
  kvt7::TextDocument document;
  const auto start = Clock::now();
  kvt7::TextLoad load(name, std::size_t{4} << 30);
  document.BeginLoad(load.Room());
  while (!load.Step(budget, document.store())) {
  }
  document.EndLoad();
  const double ms = MsSince(start);
  rows = document.store().RowCount();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: load_bench FILE [RUNS]\n");
    return 2;
  }
  const std::string name = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  ReadFloor(name);  // into the page cache
  std::vector<double> floor;
  std::vector<double> load;
  std::size_t rows = 0;
  for (int i = 0; i < runs; ++i) {
    floor.push_back(ReadFloor(name));
    load.push_back(Load(name, std::size_t{8} << 20, rows));
  }
  const double size_mb = static_cast<double>(kvt7::InputFile(name).Size()) / 1e6;
  std::printf("file %.1f MB, %zu rows, median of %d runs\n", size_mb, rows, runs);
  std::printf("read into fresh memory  %8.1f ms  %7.0f MB/s\n", Median(floor),
              size_mb / Median(floor) * 1e3);
  std::printf("load into the document  %8.1f ms  %7.0f MB/s  %.2fx the read\n", Median(load),
              size_mb / Median(load) * 1e3, Median(load) / Median(floor));
  return g_sink == 12345 ? 1 : 0;
}
