// Chunk sizes for feeding an input to the streaming code in pieces. They are
// drawn from a small generator started from the input itself, so that a saved
// input replays with the same cuts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kvt7::fuzz {

inline std::vector<std::string_view> Pieces(std::string_view input, std::uint64_t salt = 0) {
  std::uint64_t state = 14695981039346656037ULL ^ salt;
  for (const char c : input) state = (state ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (at < input.size()) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Mostly 0..8 bytes, so that pairs and CR LF fall across cuts; sometimes
    // an empty piece, sometimes a long one.
    std::size_t size = state % 9;
    if ((state >> 32) % 16 == 0) size = (state >> 40) % 256;
    if (size > input.size() - at) size = input.size() - at;
    pieces.push_back(input.substr(at, size));
    at += size;
  }
  return pieces;
}

}  // namespace kvt7::fuzz
