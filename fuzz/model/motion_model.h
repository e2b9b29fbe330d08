// A plain model of the motion reader on programs it writes itself: each
// byte of the input picks a line (absolute or incremental mode, inch or mm,
// a rapid or feed move, a G92 offset and its clearing, an arc about a centre
// with its end on the circle, a full circle, a line that cannot be read, a
// comment), and the model keeps, beside the program's text, what each line
// must give: the moves' ends, arc centres and feeds, worked out as the
// program was written rather than by reading it back.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kvt7::model {

struct ModelMove {
  std::int64_t line = 0;
  int kind = 0;  // 0 rapid, 1 feed, 2 clockwise arc, 3 counter-clockwise
  double x = 0, y = 0, z = 0;
  double cx = 0, cy = 0;  // arcs
  double feed = 0;        // feed moves and arcs, mm/min
};

struct ModelProgram {
  std::string text;
  std::vector<ModelMove> moves;
  std::vector<std::int64_t> unreadable;  // the lines that cannot be read
};

inline ModelProgram MakeMotionProgram(std::string_view bytes) {
  ModelProgram p;
  bool inch = false, incremental = false;
  double pos[3] = {0, 0, 0}, offset[3] = {0, 0, 0};
  double feed = 0;
  std::int64_t line = 0;
  std::size_t at = 0;
  const auto next = [&]() -> unsigned {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 0u;
  };
  const auto value = [&]() { return static_cast<double>(static_cast<int>(next()) - 128) / 8; };
  const auto add = [&](const std::string& text) {
    p.text += text;
    p.text += "\r\n";
    ++line;
  };
  char buffer[160];
  while (at < bytes.size()) {
    const unsigned op = next() % 11;
    const double scale = inch ? 25.4 : 1.0;
    switch (op) {
      case 0:
      case 1:
        incremental = op == 1;
        add(incremental ? "G91" : "G90");
        break;
      case 2:
        inch = next() % 2 == 1;
        add(inch ? "G20" : "G21");
        break;
      case 3:
      case 4: {
        unsigned axes = next() % 7 + 1;
        std::string text = op == 3 ? "G0" : "G1";
        double to[3] = {pos[0], pos[1], pos[2]};
        for (int a = 0; a < 3; ++a) {
          if ((axes & (1u << a)) == 0) continue;
          const double v = value();
          std::snprintf(buffer, sizeof buffer, " %c%.3f", "XYZ"[a], v);
          text += buffer;
          to[a] = incremental ? pos[a] + v * scale : v * scale + offset[a];
        }
        if (op == 4) {
          const double f = static_cast<double>(next() % 50 + 1) * 10;
          std::snprintf(buffer, sizeof buffer, " F%.0f", f);
          text += buffer;
          feed = f * scale;
        }
        add(text);
        p.moves.push_back({line, op == 3 ? 0 : 1, to[0], to[1], to[2], 0, 0, op == 3 ? 0 : feed});
        for (int a = 0; a < 3; ++a) pos[a] = to[a];
        break;
      }
      case 5: {
        const double v = value();
        std::snprintf(buffer, sizeof buffer, "G92 X%.3f", v);
        add(buffer);
        offset[0] = pos[0] - v * scale;
        break;
      }
      case 6:
        add("G92.1");
        offset[0] = offset[1] = offset[2] = 0;
        break;
      case 7:
      case 8: {
        // An arc in G17 about a centre I J from the start, to an end on the
        // circle (written with four decimals: off it by far less than the
        // tolerance), or a full circle when the angle byte is 0.
        const double i = value(), j = value();
        if (std::hypot(i, j) < 0.5) break;
        const unsigned angle_byte = next();
        const double cx = pos[0] + i * scale, cy = pos[1] + j * scale;
        const double r = std::hypot(i, j) * scale;
        const double start = std::atan2(pos[1] - cy, pos[0] - cx);
        const double angle = start + static_cast<double>(angle_byte) / 256 * 2 * 3.14159265358979;
        double ex = angle_byte == 0 ? pos[0] : cx + r * std::cos(angle);
        double ey = angle_byte == 0 ? pos[1] : cy + r * std::sin(angle);
        // The end as written, and as the reader takes it.
        const double wx =
            std::round((incremental ? ex - pos[0] : ex - offset[0]) / scale * 1e4) / 1e4;
        const double wy =
            std::round((incremental ? ey - pos[1] : ey - offset[1]) / scale * 1e4) / 1e4;
        ex = incremental ? pos[0] + wx * scale : wx * scale + offset[0];
        ey = incremental ? pos[1] + wy * scale : wy * scale + offset[1];
        if (std::abs(std::hypot(ex - cx, ey - cy) - r) > 0.001) break;
        std::snprintf(buffer, sizeof buffer, "G17 %s X%.4f Y%.4f I%.3f J%.3f F200",
                      op == 7 ? "G2" : "G3", wx, wy, i, j);
        add(buffer);
        feed = 200 * scale;
        p.moves.push_back({line, op == 7 ? 2 : 3, ex, ey, pos[2], cx, cy, feed});
        pos[0] = ex;
        pos[1] = ey;
        break;
      }
      case 9: {
        std::string text = "#";
        for (unsigned n = next() % 8; n > 0; --n) {
          const char c = static_cast<char>(next());
          if (c != '\r' && c != '\n' && c != '\0') text += c;
        }
        add(text);
        p.unreadable.push_back(line);
        break;
      }
      default: {
        std::string text = "(";
        for (unsigned n = next() % 8; n > 0; --n) {
          const char c = static_cast<char>(next());
          if (c != '\r' && c != '\n' && c != '\0' && c != ')') text += c;
        }
        add(text + ")");
        break;
      }
    }
  }
  return p;
}

}  // namespace kvt7::model
