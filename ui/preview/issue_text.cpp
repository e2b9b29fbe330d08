/*
 * Turns a motion issue into the Chinese sentence shown for it, through one switch that holds no
 * state.
 */
#include "ui/preview/issue_text.h"

namespace kvt7::ui {

QString IssueText(MotionIssue issue) {
  switch (issue) {
    case MotionIssue::kUnreadableLine:
      return QStringLiteral("无法读取此行");
    case MotionIssue::kTooManyWords:
      return QStringLiteral("此行的字多于能读取的数量");
    case MotionIssue::kWordTwice:
      return QStringLiteral("此行同一地址出现两次");
    case MotionIssue::kCodeNotRead:
      return QStringLiteral("不能读取的 G 代码，此行未绘制");
    // The limit is written out in the sentence, so a change of the limit itself must be made here
    // too.
    case MotionIssue::kValueOutOfRange:
      return QStringLiteral("长度超过程序单位的 1,000,000");
    case MotionIssue::kNoMotionMode:
      return QStringLiteral("有坐标但没有生效的运动方式（G0 G1 G2 G3 或固定循环）");
    case MotionIssue::kArcNoCentre:
      return QStringLiteral("圆弧既没有圆心（I J K）也没有半径（R）");
    case MotionIssue::kArcRadiusMismatch:
      return QStringLiteral("圆弧的终点不在其圆上");
    // Two points 10 apart need a radius of at least 5; with less, no circle passes through both.
    case MotionIssue::kArcRadiusTooSmall:
      return QStringLiteral("圆弧半径 R 小于起点到终点距离的一半");
    // Start and end coincide here, so a radius alone fits endlessly many centres.
    case MotionIssue::kArcFullCircleByR:
      return QStringLiteral("以 R 给出的整圆没有圆心");
    case MotionIssue::kArcCentreAndR:
      return QStringLiteral("圆弧同时给出圆心（I J K）和半径（R）");
    case MotionIssue::kCycleNoR:
      return QStringLiteral("固定循环没有 R 平面");
    case MotionIssue::kCycleNoZ:
      return QStringLiteral("固定循环没有深度");
    case MotionIssue::kCycleRepeatsNotRead:
      return QStringLiteral("固定循环的重复次数（L）不是 0 或正整数");
    case MotionIssue::kMotionNotRead:
      return QStringLiteral("不绘制的运动方式");
    case MotionIssue::kReferenceNoTarget:
      return QStringLiteral("G28/G30 没有目标点，此移动未绘制");
    case MotionIssue::kMachineNoTarget:
      return QStringLiteral("G53 没有目标点");
    case MotionIssue::kTransformNotRead:
      return QStringLiteral("缩放、旋转或镜像未用于其后的行");
    case MotionIssue::kCallNotRead:
      return QStringLiteral("子程序调用：被调用的程序未绘制");
    case MotionIssue::kAxisNotRead:
      return QStringLiteral("X、Y、Z 以外的轴未绘制");
    case MotionIssue::kFeedMissing:
      return QStringLiteral("进给移动没有进给速度，其时间未计入");
  }
  // Reached only by a value that matches no case. Without a default label, compilers can warn when
  // a new enumerator has no sentence.
  return QString();
}

}  // namespace kvt7::ui
