// The runs of text a widget draws, read from outside: the widget is rendered
// into a paint device of its own whose engine keeps every piece of text with
// its place, pen colour and font, and draws nothing.
#pragma once

#include <QColor>
#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QString>
#include <QTextItem>
#include <QWidget>
#include <climits>
#include <cmath>
#include <vector>

namespace kvt7::testing {

// A run of text as it was drawn: where its baseline starts, in the
// widget's coordinates, its characters, its colour and its font.
struct DrawnText {
  QPointF at;
  double width = 0;
  QString text;
  QColor colour;
  QFont font;
};

class TextRecorder final : public QPaintDevice {
 public:
  explicit TextRecorder(QSize size) : size_(size) {}

  // The texts drawn; pieces that a paint laid end to end on one baseline in
  // one colour and font (the parts of one string that fonts of their own
  // draw) are one.
  const std::vector<DrawnText>& texts() const { return texts_; }

  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmNumColors:
        return INT_MAX;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    explicit Engine(std::vector<DrawnText>& texts) : texts_(texts) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& changed) override {
      if (changed.state() & QPaintEngine::DirtyPen) colour_ = changed.pen().color();
      if (changed.state() & QPaintEngine::DirtyTransform) transform_ = changed.transform();
    }
    // Shapes and images are not kept.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawRects(const QRect*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const QPointF at = transform_.map(p);
      if (!texts_.empty()) {
        DrawnText& last = texts_.back();
        if (last.colour == colour_ && last.font == item.font() && last.at.y() == at.y() &&
            std::abs(last.at.x() + last.width - at.x()) < 0.01) {
          last.text += item.text();
          last.width += item.width();
          return;
        }
      }
      texts_.push_back(DrawnText{at, item.width(), item.text(), colour_, item.font()});
    }

   private:
    std::vector<DrawnText>& texts_;
    QColor colour_;
    QTransform transform_;
  };

  QSize size_;
  std::vector<DrawnText> texts_;
  mutable Engine engine_{texts_};
};

// The texts `widget` draws when it paints itself, without its children.
inline std::vector<DrawnText> DrawnTexts(QWidget& widget) {
  TextRecorder recorder(widget.size());
  widget.render(&recorder, QPoint(), QRegion(), QWidget::RenderFlags());
  return recorder.texts();
}

}  // namespace kvt7::testing
