// The window's design: places in pixels at 96 pixels per inch for a window-font
// text height of 13, texts and starting values.
#pragma once

#include <QRect>
#include <QString>

namespace kvt7::ui::design {

inline constexpr int kClientWidth = 443;
inline constexpr int kClientHeight = 492;
inline constexpr int kTextHeight = 13;

inline constexpr QRect kMemo1{7, 8, 426, 409};
inline constexpr QRect kButton1{184, 424, 75, 25};
inline constexpr QRect kButton2{272, 424, 75, 25};
inline constexpr QRect kButton3{360, 424, 75, 25};
inline constexpr QRect kComboBox1{16, 424, 97, 21};
inline constexpr QRect kComboBox2{120, 424, 57, 21};
inline constexpr QRect kEdit1{96, 455, 25, 21};
inline constexpr QRect kEdit2{176, 455, 33, 21};
inline constexpr QRect kLabel1{8, 458, 97, 13};
inline constexpr QRect kLabel2{136, 458, 36, 13};
inline constexpr QRect kLabel3{215, 458, 24, 13};
inline constexpr QRect kLabel5{265, 456, 171, 25};
inline constexpr QRect kLabel6{267, 456, 186, 25};

inline constexpr int kWindowFontPixels = 11;  // "MS Sans Serif", 8 points
inline constexpr int kLinkFontPixels = 21;    // "Benguiat Bk BT", bold

inline QString Caption() { return QStringLiteral("KVT7文件处理-单步执行 V1.0.0  201605"); }
inline QString Title() { return QStringLiteral("KVT7文件处理-单步执行V1.0.0"); }
inline QString HintLine() { return QStringLiteral("请先设置好参数再按处理文件。"); }

// An edge of the design scaled from the design's text height to `text_height`,
// rounded to the nearest whole number.
inline int Scale(int value, int text_height) {
  const long long scaled = 2LL * value * text_height;
  const long long twice = 2LL * kTextHeight;
  return static_cast<int>(scaled >= 0 ? (scaled + kTextHeight) / twice
                                      : -((-scaled + kTextHeight) / twice));
}

// A control's place scaled edge by edge.
inline QRect Scale(const QRect& r, int text_height) {
  const int left = Scale(r.left(), text_height);
  const int top = Scale(r.top(), text_height);
  const int right = Scale(r.left() + r.width(), text_height);
  const int bottom = Scale(r.top() + r.height(), text_height);
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace kvt7::ui::design
