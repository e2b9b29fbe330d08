// Speed and memory of the motion reader and the program's figures, next to
// today's load of the same file into the text box's document, in one run.
// The file is read into memory once; each pass then reads its lines as the
// working text splits them:
//   moves    the motion reader into the stored form (MotionStore): the
//            preview's pass, with the bytes kept per move
//   figures  the figures of --stats (ProgramFigureStream) over the bytes, in
//            the converter's chunks of 256 KiB
//   path     the preview's one pass (ProgramPathReader: the moves, the stops
//            and the figures with their checkpoints) over the lines split
//            beforehand, as the preview takes them from the text box
// Prints figures; it asserts nothing.
//   motion_bench FILE [RUNS]        (default 5 runs; RESERVE=1: the store
//                                   reserves a move per 24 bytes first)
//   motion_bench --make FILE BYTES  writes a program of moves, arcs and
//                                   canned cycles of about BYTES bytes
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/gcode_sample.h"
#include "core/convert/program_figures.h"
#include "core/convert/program_path.h"
#include "core/document/text_document.h"
#include "core/document/text_load.h"
#include "core/files/file_io.h"
#include "core/text/break_splitter.h"
#include "core/text/motion.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = std::size_t{256} << 10;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's processor time in ms: on a shared machine the wall time
// also holds the waits for a processor.
double CpuMs() { return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A program of about `bytes` bytes: mostly G1 moves, with arcs by I J and by
// R, rapids, drilling cycles and comments, ending with M30.
int Make(const char* name, std::size_t bytes) {
  std::FILE* out = std::fopen(name, "wb");
  if (out == nullptr) return 1;
  std::uint32_t random = 12345;
  const auto next = [&random] {
    random = random * 1103515245u + 12345u;
    return random >> 8;
  };
  std::string piece = "%\r\nO1000 (\xB2\xE2\xCA\xD4)\r\nG21 G90 G17 G94\r\nT1 M6\r\nS8000 M3\r\n";
  std::size_t done = 0;
  char line[128];
  double x = 0, y = 0;
  while (done + piece.size() < bytes) {
    const std::uint32_t r = next();
    int size;
    const double nx = (r >> 3) % 200 + ((r >> 5) % 1000) / 1000.0;
    const double ny = (r >> 7) % 150 + ((r >> 11) % 1000) / 1000.0;
    if (r % 31 == 0) {
      size = std::snprintf(line, sizeof line, "(\xB4\xD6\xBC\xD3\xB9\xA4 %u)", r % 100);
    } else if (r % 17 == 0) {
      // A quarter circle about a centre 5 to the left of the start.
      size = std::snprintf(line, sizeof line, "G3 X%.3f Y%.3f I-5. J0", x - 5, y + 5);
      x -= 5, y += 5;
    } else if (r % 13 == 0) {
      size = std::snprintf(line, sizeof line, "G2 X%.3f Y%.3f R%u.", nx, ny, 150 + r % 100);
      x = nx, y = ny;
    } else if (r % 101 == 0) {
      size = std::snprintf(line, sizeof line, "G99 G81 X%.3f Y%.3f Z-3. R1. F200\r\nX%.3f\r\nG80",
                           nx, ny, nx + 2);
      x = nx + 2, y = ny;
    } else if (r % 7 == 0) {
      size =
          std::snprintf(line, sizeof line, "G0 X%.3f Y%.3f Z%u.%u", nx, ny, r % 10, (r >> 4) % 10);
      x = nx, y = ny;
    } else {
      size = std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f F%u", nx, ny, 100 + r % 1900);
      x = nx, y = ny;
    }
    piece.append(line, static_cast<std::size_t>(size));
    piece += "\r\n";
    if (piece.size() >= (std::size_t{1} << 16)) {
      done += std::fwrite(piece.data(), 1, piece.size(), out);
      piece.clear();
    }
  }
  piece += "M30\r\n%\r\n";
  done += std::fwrite(piece.data(), 1, piece.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}

// Lines to the motion reader as the splitter ends them.
using Lines = kvt7::LinesTo<kvt7::MotionReader>;

double Load(const std::string& name) {
  kvt7::TextDocument document;
  const auto start = Clock::now();
  kvt7::TextLoad load(name, std::size_t{4} << 30);
  document.BeginLoad(load.Room());
  while (!load.Step(std::size_t{8} << 20, document.store())) {
  }
  document.EndLoad();
  return MsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make") {
    return Make(argv[2], static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)));
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: motion_bench FILE [RUNS] | motion_bench --make FILE BYTES\n");
    return 2;
  }
  const std::string name = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // RESERVE=1: the store asks for room for a move per 24 bytes first.
  const char* reserve_env = std::getenv("RESERVE");
  const bool reserve = reserve_env != nullptr && std::string(reserve_env) == "1";
  std::string text;
  {
    kvt7::InputFile file(name);
    text.resize(file.Size());
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t n = file.Read(text.data() + at, text.size() - at);
      if (n == 0) break;
      at += n;
    }
    text.resize(at);
  }
  const std::vector<std::string_view> lines = kvt7::bench::SplitLines(text);
  // PASSES=path: only the preview's pass (for a profile).
  const char* passes_env = std::getenv("PASSES");
  const bool path_only = passes_env != nullptr && std::string(passes_env) == "path";
  std::vector<double> load_ms, moves_ms, figures_ms, moves_cpu, figures_cpu, path_ms, path_cpu;
  std::size_t moves = 0, arcs = 0, notes = 0, stored = 0;
  kvt7::ProgramFigures figures;
  for (int i = 0; i < runs; ++i) {
    {
      const auto start = Clock::now();
      const double cpu = CpuMs();
      // With room for a move and a quarter a line, as the preview asks.
      kvt7::ProgramPathReader reader(kvt7::ProgramFigureSettings{}, std::nullopt,
                                     lines.size() + lines.size() / 4);
      for (const std::string_view line : lines) reader.Line(line);
      const kvt7::ProgramPath path = reader.Finish(static_cast<std::int64_t>(lines.size()));
      path_ms.push_back(MsSince(start));
      path_cpu.push_back(CpuMs() - cpu);
      if (path_only) continue;
    }
    load_ms.push_back(Load(name));
    {
      const auto start = Clock::now();
      const double cpu = CpuMs();
      kvt7::MotionStore store;
      if (reserve) store.Reserve(text.size() / 24, text.size() / 24 / 8);
      kvt7::MotionReader reader(store);
      Lines sink{&reader};
      kvt7::BreakSplitter<Lines> splitter(kvt7::CodePage::kGbk936, sink);
      splitter.Feed(text);
      splitter.Finish();
      if (sink.open) sink.Break();
      moves_ms.push_back(MsSince(start));
      moves_cpu.push_back(CpuMs() - cpu);
      const kvt7::MotionMoves& m = store.moves();
      moves = m.moves.size();
      arcs = m.arcs.size();
      notes = m.notes.size();
      stored = m.moves.capacity() * sizeof(kvt7::MotionMove) +
               m.arcs.capacity() * sizeof(kvt7::MotionArc) +
               m.notes.capacity() * sizeof(kvt7::MotionNote);
    }
    {
      const auto start = Clock::now();
      const double cpu = CpuMs();
      // In the converter's chunks, as kvt7step-cli --stats reads a file.
      kvt7::ProgramFigureStream stream(kvt7::ProgramFigureSettings{}, kvt7::CodePage::kGbk936);
      for (std::size_t at = 0; at < text.size(); at += kChunk) {
        stream.Feed(std::string_view(text).substr(at, kChunk));
      }
      figures = stream.Finish();
      figures_ms.push_back(MsSince(start));
      figures_cpu.push_back(CpuMs() - cpu);
    }
  }
  const double mb = static_cast<double>(text.size()) / 1e6;
  if (path_only) {
    std::printf("preview's one pass        %8.1f ms  (processor %.1f ms)\n", Median(path_ms),
                Median(path_cpu));
    return 0;
  }
  std::printf("file %.1f MB, %lld lines, %zu moves (%zu arcs), %zu notes, median of %d runs\n", mb,
              static_cast<long long>(figures.lines), moves, arcs, notes, runs);
  std::printf("load into the document   %8.1f ms  %7.0f MB/s\n", Median(load_ms),
              mb / Median(load_ms) * 1e3);
  std::printf(
      "motion reader to moves   %8.1f ms  %7.0f MB/s  %.2fx the load  (processor %.1f ms)\n",
      Median(moves_ms), mb / Median(moves_ms) * 1e3, Median(moves_ms) / Median(load_ms),
      Median(moves_cpu));
  std::printf(
      "program's figures        %8.1f ms  %7.0f MB/s  %.2fx the load  (processor %.1f ms)\n",
      Median(figures_ms), mb / Median(figures_ms) * 1e3, Median(figures_ms) / Median(load_ms),
      Median(figures_cpu));
  std::printf(
      "preview's one pass       %8.1f ms  %7.0f MB/s  %.2fx the load  (processor %.1f ms)\n",
      Median(path_ms), mb / Median(path_ms) * 1e3, Median(path_ms) / Median(load_ms),
      Median(path_cpu));
  std::printf("moves stored             %8.1f MB  %.1f bytes a move, %.2f of the text's size\n",
              static_cast<double>(stored) / 1e6,
              moves > 0 ? static_cast<double>(stored) / static_cast<double>(moves) : 0.0,
              static_cast<double>(stored) / static_cast<double>(text.size()));
  return 0;
}
