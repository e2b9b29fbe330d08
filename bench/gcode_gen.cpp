// Writes a G-code-like part program of the given size to standard output:
//   gcode_gen BYTES
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/gcode_sample.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gcode_gen BYTES\n", stderr);
    return 2;
  }
  const auto bytes = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
  bool ok = true;
  kvt7::bench::MakeGcodeLike(bytes, [&ok](const std::string& piece) {
    ok = ok && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  });
  return ok && std::fflush(stdout) == 0 ? 0 : 1;
}
