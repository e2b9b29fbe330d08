// The reads and writes of kvt7step-cli without the conversion: reads INPUT in
// the converter's chunks (256 KiB) as the converter reads them (a file of
// 1 MiB or more from its pages mapped into memory, InputFile::Next) and
// writes OUTPUT_BYTES to OUTPUT through the same safe writer (a temporary
// file renamed at the end), spread over the chunks as the conversion spreads
// its output (after each chunk, as many bytes as the share of the input read
// so far asks for, taken from the chunk itself). Its time is what reading and
// writing these bytes costs on one thread, before any conversion.
//   io_floor INPUT OUTPUT OUTPUT_BYTES
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "core/files/errors.h"
#include "core/files/file_io.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: io_floor INPUT OUTPUT OUTPUT_BYTES\n", stderr);
    return 2;
  }
  try {
    kvt7::InputFile in(argv[1]);
    kvt7::SafeFileWriter out(argv[2]);
    const std::uint64_t input_bytes = in.Size();
    const std::uint64_t output_bytes = std::strtoull(argv[3], nullptr, 10);
    std::vector<char> buffer(kvt7::cli::kDefaultChunkSize);
    std::uint64_t read_bytes = 0, written = 0;
    for (std::string_view piece = in.Next(buffer.data(), buffer.size()); !piece.empty();
         piece = in.Next(buffer.data(), buffer.size())) {
      const std::size_t got = piece.size();
      read_bytes += got;
      const auto due = read_bytes >= input_bytes
                           ? output_bytes
                           : static_cast<std::uint64_t>(static_cast<long double>(output_bytes) *
                                                        static_cast<long double>(read_bytes) /
                                                        static_cast<long double>(input_bytes));
      while (written < due) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(due - written, got));
        out.Write(piece.substr(0, n));
        written += n;
      }
    }
    out.Commit();
    return written == output_bytes ? 0 : 1;
  } catch (const kvt7::Exception& error) {
    std::fprintf(stderr, "io_floor: %s\n", error.what());
    return 1;
  }
}
