// The reads and writes of kvt7step-cli without the conversion: reads INPUT in
// the converter's chunks (256 KiB) and writes OUTPUT_BYTES to OUTPUT,
// spread over the chunks as the conversion spreads its output (after each
// chunk, as many bytes as the share of the input read so far asks for, taken
// from the chunk itself). Its time is what reading and writing these bytes
// costs on one thread, before any conversion.
//   io_floor INPUT OUTPUT OUTPUT_BYTES
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/command_line.h"

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: io_floor INPUT OUTPUT OUTPUT_BYTES\n", stderr);
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  struct stat info {};
  if (in < 0 || out < 0 || ::fstat(in, &info) != 0 || info.st_size <= 0) {
    std::perror("io_floor");
    return 1;
  }
  const auto input_bytes = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t output_bytes = std::strtoull(argv[3], nullptr, 10);
  std::vector<char> buffer(kvt7::cli::kDefaultChunkSize);
  std::uint64_t read_bytes = 0, written = 0;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      std::perror("io_floor");
      return 1;
    }
    if (got == 0) break;
    read_bytes += static_cast<std::uint64_t>(got);
    const auto due =
        read_bytes >= input_bytes
            ? output_bytes
            : static_cast<std::uint64_t>(static_cast<long double>(output_bytes) *
                                         static_cast<long double>(read_bytes) /
                                         static_cast<long double>(input_bytes));
    while (written < due) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(due - written, std::uint64_t(got)));
      if (!WriteAll(out, buffer.data(), n)) {
        std::perror("io_floor");
        return 1;
      }
      written += n;
    }
  }
  return ::close(out) == 0 && written == output_bytes ? 0 : 1;
}
