// The preview window: the path of the text as it stands in the box, drawn
// from the top, the front, the side or isometric, with the stops, the
// caret's line and the program's figures. A window of its own beside the
// main one, never modal; it reads the text through a PreviewSource and
// changes nothing but the caret.
//
// The text is read (the path and the figures in one pass, a long text in
// parts side by side) and the path drawn in slices on the event loop (about
// 12 ms each), so that neither window waits for them; what is shown while
// they run says that it is not complete, and past 300 ms a progress bar
// shows how far they got. After an edit of some lines only they are read
// again, as far as they change anything. The drawing is kept as an image: a
// pan or zoom moves that image at once and draws it again in slices.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <atomic>
#include <memory>
#include <thread>
#include <optional>
#include <vector>

#include "core/convert/program_figures.h"
#include "ui/preview/path_drawing.h"
#include "ui/preview/preview_path.h"
#include "ui/preview/preview_source.h"

class QComboBox;
class QLabel;
class QProgressBar;

namespace kvt7::ui {

class PreviewWindow;

// The drawing area.
class PreviewCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewCanvas(PreviewWindow& window);
  ~PreviewCanvas() override;

  const PreviewTransform& transform() const { return transform_; }
  // Whether what is shown is the whole path of the text as it stands.
  bool Complete() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  friend class PreviewWindow;
  void SetTransform(const PreviewTransform& transform);
  // The drawing starts again (at once, or once the view rests).
  void Redraw(bool soon);
  void Fit();
  // The moves drawn on threads beside the event loop; stopped before the
  // path or the drawing changes.
  void StartDrawer();
  void StopDrawer();
  bool DrawerRunning() const { return drawer_.joinable(); }

  PreviewWindow& window_;
  PreviewTransform transform_;
  bool fitted_ = true;  // the view follows the window's size and the path
  PathDrawing drawing_;
  std::thread drawer_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> drawer_done_{false};
  bool drawing_wanted_ = false;  // a drawing for the transform is yet to begin
  QBasicTimer redraw_;
  // The last complete drawing, shown moved while the next one is made.
  QImage shown_;
  PreviewTransform shown_transform_;
  bool shown_current_ = false;  // of the path as it stands
  bool dragging_ = false;
  bool dragged_ = false;
  QPointF press_;
  PreviewTransform press_transform_;
};

class PreviewWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewWindow(PreviewSource& source, QWidget* parent = nullptr);
  ~PreviewWindow() override;

  PreviewSource& source() { return source_; }
  PreviewCanvas* Canvas() const { return canvas_; }
  // The path read, while one is (nullptr while it is read).
  const PreviewPath* Path() const { return path_.get(); }
  // Whether the text is read, drawn and counted, nothing left to do.
  bool Idle() const;
  const std::optional<ProgramFigures>& Figures() const { return figures_; }
  void SetView(PreviewView view);

 signals:
  // The path, drawing or figures changed (tests and the benchmark wait on it).
  void StateChanged();

 protected:
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class PreviewCanvas;
  // The text changed: read again once it rests.
  void TextChanged();
  // Some lines of it changed: only they are read again, and as far after
  // them as anything changes.
  void LinesEdited(qint64 first, qint64 old_end, qint64 new_end);
  void StartReading();
  // One slice of whatever is to be done; false when nothing is left.
  bool Slice(int budget_ms);
  void UpdateStatus();
  void ShowFigures();
  void StepCaret(std::int64_t by);

  PreviewSource& source_;
  PreviewCanvas* canvas_;
  QComboBox* views_;
  QLabel* status_;
  QProgressBar* progress_;
  QLabel* figures_label_;
  QBasicTimer work_;
  QBasicTimer restart_;
  QElapsedTimer work_clock_;  // since the work began
  bool work_running_ = false;

  // Reading: the path with its figures, line by line; a long text in parts
  // side by side first (each slice on threads that it waits for, so that the
  // text cannot change meanwhile), then the parts joined one after the other
  // by reader_, which reads each part's first lines again.
  struct Part {
    std::unique_ptr<ProgramPathReader> reader;
    std::size_t next = 0, end = 0;
  };
  std::vector<Part> parts_;
  std::vector<ProgramPath> part_paths_;
  std::size_t joining_ = 0;     // the part reader_ joins, 0 when none
  std::size_t reader_end_ = 0;  // the line where reader_ stops
  bool ReadParts(int budget_ms);
  void JoinNextPart(ProgramPath&& head);
  std::unique_ptr<ProgramPathReader> reader_;
  std::size_t next_line_ = 0;
  std::size_t first_line_ = 0;  // where the reading began
  std::size_t line_count_ = 0;
  bool waiting_ = false;  // for long work on the text, or its step blocks
  std::unique_ptr<PreviewPath> path_;
  std::optional<StepBlocks> blocks_;
  std::optional<ProgramFigures> figures_;
  // The edits since the path was read: lines [edit_first_, lines - edit_kept_)
  // of the path's text are [edit_first_, LineCount() - edit_kept_) now;
  // edit_whole_ when any line may have changed.
  bool edit_announced_ = false;  // a LinesEdited came before the TextChanged
  bool edit_whole_ = true;
  std::int64_t edit_first_ = 0;
  std::int64_t edit_kept_ = 0;
  ProgramFigureSettings read_settings_;  // what the path was read with
  std::int64_t lines_read_again_ = -1;   // by the last reading after an edit, or -1

 public:
  // How many lines the last reading after an edit read (-1: the last reading
  // read the whole text).
  std::int64_t LinesReadAgain() const { return lines_read_again_; }
};

}  // namespace kvt7::ui
