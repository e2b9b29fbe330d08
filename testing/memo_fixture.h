// A bare text box for the text box's own tests: a top-level widget holding
// a TMemo (and a button after it, where Tab moves the focus), in the
// window's font and at the size the window gives the box, shown and active
// on the offscreen platform. Keys and clicks go through its window handle
// (keys.h, memo_input.h), as they do in the window.
#pragma once

#include <QApplication>
#include <QFont>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <string>

#include "testing/keys.h"
#include "testing/settings_folder.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/memo.h"

namespace kvt7::ui::testing {

class BareMemo {
 public:
  BareMemo() : memo(new TMemo(&top)), next(new QPushButton(QStringLiteral("next"), &top)) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    top.setFont(font);
    top.resize(443, 480);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setGeometry(7, 8, 426, 409);
    next->setGeometry(7, 430, 80, 24);
    QWidget::setTabOrder(memo, next);
    top.show();
    QApplication::setActiveWindow(&top);
    if (!QTest::qWaitForWindowActive(&top)) qWarning("the box's window did not become active");
    memo->setFocus(Qt::OtherFocusReason);
  }
  BareMemo(const BareMemo&) = delete;
  BareMemo& operator=(const BareMemo&) = delete;

  // The box's bytes.
  std::string Bytes() const { return std::string(memo->Lines().Text()); }

  QWidget top;
  TMemo* memo;
  QPushButton* next;
};

inline std::string Gbk(const QString& text) { return GbkCodec::Instance().Encode(text); }

}  // namespace kvt7::ui::testing
