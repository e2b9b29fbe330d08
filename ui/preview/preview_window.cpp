/*
 * Shows a program's path in a window that stays usable while it reads and draws, because the work
 * runs in short slices on a timer, helped by threads. A change of text or settings restarts a rest
 * timer; StartReading then reads again around the edit, in parts side by side, or from the top.
 * Slice carries the reading on, hands the finished path to the canvas's drawing and publishes the
 * finished image. Until then the canvas paints the last image, moved and scaled to the current
 * transform. The drawer thread reads the path, so it must be stopped before the path is moved or
 * freed.
 */
#include "ui/preview/preview_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <thread>

#include "ui/preview/issue_text.h"

namespace kvt7::ui {

namespace {

// The time is checked between batches of lines or stops, so a slice can run a little over.
constexpr int kSliceMs = 12;
constexpr int kProgressAfterMs = 300;
constexpr int kRestMs = 150;     // the text rests this long before it is read again
constexpr int kViewRestMs = 80;  // a pan or zoom, before the drawing starts again
constexpr double kHitPixels = 6;
constexpr std::size_t kPrepareBytes = std::size_t{32} << 20;  // about 10 ms of moving bytes
// A text of at least this many lines is read in parts side by side.
constexpr std::size_t kPartLines = 262144;
constexpr std::size_t kMostParts = 4;

QString Number(double value, int decimals = 3) {
  QString text = QString::number(value, 'f', decimals);
  // 12.500 becomes 12.5 and 3.000 becomes 3. Without the test for a point, a number with no
  // decimals such as 100 would lose its own zeros.
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

QString RangeText(const std::optional<ProgramFigures::Range>& range) {
  if (!range.has_value()) return QStringLiteral("–");
  return Number(range->min) + QStringLiteral(" … ") + Number(range->max);
}

QString Seconds(double s) {
  // Rounding comes before the choice of form, so 59.6 shows as 0:01:00 and not as 59.6 seconds;
  // 3725 shows as 1:02:05.
  const auto whole = static_cast<std::int64_t>(std::llround(s));
  if (whole < 60) return Number(s, 1) + QStringLiteral(" 秒");
  return QStringLiteral("%1:%2:%3")
      .arg(whole / 3600)
      .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Decides whether the old path may be reused after an edit. A field that affects the reading has
// to be compared here, or moves read under its old value would stay.
bool SameSettings(const TStepSettings& a, const TStepSettings& b) {
  return a.PortIndex == b.PortIndex && a.ContactIndex == b.ContactIndex &&
         a.StartLineText == b.StartLineText && a.DwellText == b.DwellText;
}

}  // namespace

// --- the canvas

PreviewCanvas::PreviewCanvas(PreviewWindow& window) : QWidget(&window), window_(window) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  // Qt then does not clear the widget before painting, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(160, 120);
  setCursor(Qt::CrossCursor);
}

PreviewCanvas::~PreviewCanvas() { StopDrawer(); }

// DrawerRunning is asked before drawing_.Done(), because nothing of the drawing but its Fraction
// may be used while a thread works on it.
bool PreviewCanvas::Complete() const {
  return window_.path_ != nullptr && window_.reader_ == nullptr && shown_current_ &&
         !DrawerRunning() && drawing_.Done() && !drawing_wanted_ && !redraw_.isActive() &&
         shown_transform_ == transform_;
}

void PreviewCanvas::StartDrawer() {
  // hardware_concurrency may return 0 when the number is unknown; the clamp makes that one thread.
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
  // Both flags are set before the thread starts; set afterwards, they could overwrite the true it
  // stores at its end. The previous thread must be joined by now, since assigning to a joinable
  // std::thread ends the program.
  cancel_ = false;
  drawer_done_ = false;
  drawer_ = std::thread([this, threads] {
    drawing_.DrawMovesOnThreads(threads, cancel_);
    drawer_done_ = true;
  });
}

// Waits for the thread to notice the flag, so after it the path and the image may be changed. A
// drawing cut short here stays unfinished and has to be begun again.
void PreviewCanvas::StopDrawer() {
  if (!drawer_.joinable()) return;
  cancel_ = true;
  drawer_.join();
  cancel_ = false;
}

void PreviewCanvas::SetTransform(const PreviewTransform& transform) {
  transform_ = transform;
  update();
}

void PreviewCanvas::Fit() {
  // Set even without a path, so that Slice fits the view once the first path has been read.
  fitted_ = true;
  if (window_.path_ == nullptr) return;
  SetTransform(FitTransform(*window_.path_, transform_.view, size()));
  Redraw(false);
}

// With `soon`, each call starts the wait over, so a run of wheel steps or a drag is drawn once it
// rests. Otherwise it only marks the drawing as wanted and wakes the window's work timer; Slice
// does the drawing.
void PreviewCanvas::Redraw(bool soon) {
  if (soon) {
    redraw_.start(kViewRestMs, this);
    return;
  }
  redraw_.stop();
  drawing_wanted_ = true;
  window_.work_.start(0, &window_);
  update();
}

void PreviewCanvas::timerEvent(QTimerEvent* event) {
  if (event->timerId() == redraw_.timerId()) {
    Redraw(false);
    return;
  }
  QWidget::timerEvent(event);
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackgroundColour);
  // An image of another view shows another plane, which no shift and scale can turn into this one,
  // so it is left out.
  if (!shown_.isNull() && shown_transform_.view == transform_.view) {
    painter.save();
    // Takes a pixel of the old image back to mm and on to the new transform: (pixel - old offset)
    // * k + new offset. With scale 2 and offset 10 changed to scale 4 and offset 30, pixel 50 was
    // 20 mm and lands on 40 * 2 + 30 = 110.
    const double k = transform_.scale / shown_transform_.scale;
    painter.translate(transform_.ox, transform_.oy);
    painter.scale(k, k);
    painter.translate(-shown_transform_.ox, -shown_transform_.oy);
    painter.drawImage(0, 0, shown_);
    painter.restore();
  }
  const PreviewPath* path = window_.path_.get();
  // The highlight is painted over the image and not into it, so a caret move costs a repaint and
  // no new drawing. A path older than the text is skipped, as its line numbers may no longer
  // match.
  if (path != nullptr && shown_current_) {
    DrawHighlight(painter, *path, transform_, window_.source_.CaretLine());
  }
  if (!Complete()) {
    // Never a part of the drawing without saying so.
    const QString text = window_.path_ == nullptr || window_.reader_ != nullptr
                             ? QStringLiteral("未完成：正在读取文本…")
                             : QStringLiteral("未完成：正在绘制…");
    const QRect box = painter.fontMetrics().boundingRect(text).adjusted(-6, -3, 6, 3);
    // The text's bounding box starts at the baseline, with a negative top; this puts its corner at
    // (8, 8) whatever the font.
    const QRect at = box.translated(8 - box.left(), 8 - box.top());
    painter.fillRect(at, QColor(255, 244, 200));
    painter.setPen(QColor(120, 80, 0));
    painter.drawRect(at.adjusted(0, 0, -1, -1));
    painter.drawText(at, Qt::AlignCenter, text);
  }
}

void PreviewCanvas::resizeEvent(QResizeEvent*) {
  if (fitted_ && window_.path_ != nullptr) {
    SetTransform(FitTransform(*window_.path_, transform_.view, size()));
  }
  Redraw(true);
}

void PreviewCanvas::wheelEvent(QWheelEvent* event) {
  // A wheel notch is 120 units: one notch zooms by 1.25, two by 1.5625, and half a notch of a fine
  // wheel by about 1.118. A purely sideways scroll gives 0 and must not end the fit.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  fitted_ = false;
  SetTransform(transform_.Zoomed(std::pow(1.25, steps), event->position()));
  Redraw(true);
  event->accept();
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  dragged_ = false;
  press_ = event->position();
  press_transform_ = transform_;
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPointF by = event->position() - press_;
  // A hand that shakes by 2 pixels across and 1 down still clicks. Once past 4 the press stays a
  // drag, even if the pointer comes back.
  if (!dragged_ && std::abs(by.x()) + std::abs(by.y()) < 4) return;
  dragged_ = true;
  fitted_ = false;
  setCursor(Qt::ClosedHandCursor);
  // Panned from the transform at the press, because `by` is the whole way since then; applied to
  // the current one, it would add up with every event.
  SetTransform(press_transform_.Panned(by));
  Redraw(true);
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  setCursor(Qt::CrossCursor);
  if (dragged_) return;
  // A click: the caret to the line of the move nearest it.
  const PreviewPath* path = window_.path_.get();
  if (path == nullptr || !shown_current_) return;
  if (const auto move = MoveAt(*path, transform_, event->position(), kHitPixels)) {
    window_.source_.SetCaretLine(path->moves.moves[*move].line());
  }
}

void PreviewCanvas::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      window_.StepCaret(-1);
      return;
    case Qt::Key_Down:
      window_.StepCaret(1);
      return;
    case Qt::Key_PageUp:
      window_.StepCaret(-10);
      return;
    case Qt::Key_PageDown:
      window_.StepCaret(10);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// --- the window

PreviewWindow::PreviewWindow(PreviewSource& source, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(source) {
  setWindowTitle(QStringLiteral("刀路预览"));
  setObjectName(QStringLiteral("PreviewWindow"));
  canvas_ = new PreviewCanvas(*this);
  views_ = new QComboBox(this);
  views_->addItems({QStringLiteral("俯视 XY"), QStringLiteral("前视 XZ"), QStringLiteral("侧视 YZ"),
                    QStringLiteral("等轴测")});
  views_->setFocusPolicy(Qt::ClickFocus);
  auto* fit = new QPushButton(QStringLiteral("全图"), this);
  fit->setFocusPolicy(Qt::ClickFocus);
  status_ = new QLabel(this);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setMaximumWidth(160);
  // Shown or hidden, the bar keeps its room: the drawing's size stays.
  QSizePolicy keep = progress_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  progress_->setSizePolicy(keep);
  progress_->hide();
  figures_label_ = new QLabel(this);
  figures_label_->setObjectName(QStringLiteral("FiguresPanel"));
  figures_label_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  figures_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  figures_label_->setMinimumWidth(200);
  figures_label_->setWordWrap(true);

  auto* bar = new QHBoxLayout;
  bar->addWidget(views_);
  bar->addWidget(fit);
  bar->addStretch(1);
  bar->addWidget(new QLabel(QStringLiteral("滚轮缩放，拖动平移，单击移动到行，↑↓ 逐行"), this));
  auto* middle = new QHBoxLayout;
  middle->addWidget(canvas_, 1);
  middle->addWidget(figures_label_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  bottom->addWidget(progress_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);
  resize(900, 600);

  // The keys that step the caret stay with the drawing after a view is
  // chosen or fitted.
  connect(views_, &QComboBox::activated, canvas_, qOverload<>(&QWidget::setFocus));
  // This signal comes for a choice by hand and for one made by SetView, while activated comes only
  // for the user's, so changing the view from code does not take the focus.
  connect(views_, &QComboBox::currentIndexChanged, this,
          [this](int index) { SetView(static_cast<PreviewView>(index)); });
  connect(fit, &QPushButton::clicked, this, [this] {
    canvas_->Fit();
    canvas_->setFocus();
  });
  connect(&source_, &PreviewSource::LinesEdited, this, &PreviewWindow::LinesEdited);
  connect(&source_, &PreviewSource::TextChanged, this, &PreviewWindow::TextChanged);
  connect(&source_, &PreviewSource::BusyChanged, this, [this] {
    edit_whole_ = true;
    TextChanged();
  });
  // Stops by rule move with the settings, and so do the figures' stops.
  connect(&source_, &PreviewSource::SettingsChanged, this, [this] {
    edit_whole_ = true;
    TextChanged();
  });
  connect(&source_, &PreviewSource::CaretMoved, canvas_, qOverload<>(&QWidget::update));
  StartReading();
}

// The canvas is a child widget, deleted by the QWidget base after this class's members are gone.
// Its thread reads path_, so it has to end here, while the path still exists.
PreviewWindow::~PreviewWindow() { canvas_->StopDrawer(); }

void PreviewWindow::SetView(PreviewView view) {
  if (views_->currentIndex() != static_cast<int>(view)) {
    views_->setCurrentIndex(static_cast<int>(view));  // comes back here
    return;
  }
  canvas_->transform_.view = view;
  canvas_->Fit();
  // Without a path Fit returns before it repaints, so the canvas is told here.
  if (path_ == nullptr) canvas_->update();
}

void PreviewWindow::LinesEdited(qint64 first, qint64 old_end, qint64 new_end) {
  edit_announced_ = true;
  if (edit_whole_) return;
  const auto count = static_cast<std::int64_t>(source_.LineCount());
  edit_first_ = std::min<std::int64_t>(edit_first_, first);
  edit_kept_ = std::min<std::int64_t>(edit_kept_, count - new_end);
  (void)old_end;
}

void PreviewWindow::TextChanged() {
  // An announcement covers just the one TextChanged after it, so the flag is cleared below; a
  // change without one makes the next reading whole.
  if (!edit_announced_) edit_whole_ = true;
  edit_announced_ = false;
  canvas_->shown_current_ = false;
  if (reader_ != nullptr || !parts_.empty()) {
    // A reading cut short leaves no path to read again from.
    reader_.reset();
    parts_.clear();
    part_paths_.clear();
    edit_whole_ = true;
  }
  restart_.start(kRestMs, this);
  UpdateStatus();
  canvas_->update();
}

void PreviewWindow::StartReading() {
  restart_.stop();
  if (!work_running_) {
    work_running_ = true;
    work_clock_.start();
  }
  reader_.reset();
  parts_.clear();
  part_paths_.clear();
  joining_ = 0;
  figures_.reset();
  // Before path_ is moved from or reset below, since the drawer reads it.
  canvas_->StopDrawer();
  canvas_->shown_current_ = false;
  // While waiting, the old path and the gathered edit range are left alone, so edits go on adding
  // up; Slice asks again every 50 ms.
  waiting_ = source_.Busy() || source_.StepBlocksPending();
  if (!waiting_) {
    const std::optional<StepBlocks> blocks = source_.HeldStepBlocks();
    const ProgramFigureSettings settings{source_.StepSettings(), source_.StepRules()};
    line_count_ = source_.LineCount();
    const auto count = static_cast<std::int64_t>(line_count_);
    // The old path is reused only if blocks, settings and rules are the same and the lines before
    // the edit do not overlap those kept after it, in the new text or the old. With 10 lines,
    // edit_first_ 3 and edit_kept_ 7 just meet, which is allowed.
    const bool again = path_ != nullptr && !edit_whole_ && blocks == blocks_ &&
                       SameSettings(settings.settings, read_settings_.settings) &&
                       settings.rules == read_settings_.rules && edit_kept_ >= 0 &&
                       edit_first_ <= count - edit_kept_ &&
                       edit_first_ <= path_->lines - edit_kept_;
    blocks_ = blocks;
    read_settings_ = settings;
    if (again) {
      // The changed lines end at path_->lines - edit_kept_ in the old text and at count -
      // edit_kept_ in the new: 100 lines grown to 103 with 88 kept give 12 and 15. std::move is
      // just a cast, so path_->lines is still read before the reader takes the path.
      reader_ =
          std::make_unique<ProgramPathReader>(settings, blocks_, std::move(*path_), edit_first_,
                                              path_->lines - edit_kept_, count - edit_kept_);
    } else {
      // Room for a little more than a move a line, taken at once rather than
      // grown and copied (the first part's, for the parts joined to it);
      // without holding two paths' memory.
      path_.reset();
      const std::size_t threads =
          std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostParts);
      // The division rounds down, so 1000003 lines make at most 3 parts, and fewer than 524288
      // lines go to a single reader.
      const std::size_t count_of_parts = std::min(threads, line_count_ / kPartLines);
      if (count_of_parts >= 2) {
        // The parts' readers are made once the lines are ready (see Slice).
        for (std::size_t p = 0; p < count_of_parts; ++p) {
          Part part;
          // Each part ends where the next begins: 1000003 lines in 3 parts split at 333334 and
          // 666668. ReadParts and JoinNextPart work out the same bounds again, so the formula must
          // stay the same in all three.
          part.next = line_count_ * p / count_of_parts;
          part.end = line_count_ * (p + 1) / count_of_parts;
          parts_.push_back(std::move(part));
        }
      } else {
        reader_ =
            std::make_unique<ProgramPathReader>(settings, blocks_, line_count_ + line_count_ / 4);
      }
    }
    reader_end_ = line_count_;
    path_.reset();
    next_line_ = first_line_ =
        reader_ != nullptr ? static_cast<std::size_t>(reader_->NextLine()) : 0;
    lines_read_again_ = -1;
    edit_whole_ = false;
    // An empty range for the text now being read: both start at the count, so the minimum in
    // LinesEdited takes the values of the next edit.
    edit_first_ = count;
    edit_kept_ = count;
    if (again) lines_read_again_ = 0;
  }
  work_.start(waiting_ ? 50 : 0, this);
  UpdateStatus();
}

bool PreviewWindow::Idle() const {
  return !work_running_ && !restart_.isActive() && canvas_->Complete() && figures_.has_value();
}

void PreviewWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() == restart_.timerId()) {
    StartReading();
    return;
  }
  if (event->timerId() == work_.timerId()) {
    if (!Slice(kSliceMs)) {
      work_.stop();
      work_running_ = false;
    } else {
      // While the moves are drawn beside it, the loop looks in now and then.
      work_.start(canvas_->DrawerRunning() || waiting_ ? (waiting_ ? 50 : 4) : 0, this);
    }
    UpdateStatus();
    emit StateChanged();
    return;
  }
  QWidget::timerEvent(event);
}

void PreviewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  canvas_->setFocus();
}

void PreviewWindow::hideEvent(QHideEvent* event) { QWidget::hideEvent(event); }

// Goes through the stages in order, parts, joining or single reading, then drawing, and moves on
// to the next while time is left. True means there is more to do and the timer should call again.
bool PreviewWindow::Slice(int budget_ms) {
  QElapsedTimer clock;
  clock.start();
  // Redraw can wake the timer without StartReading, so the clock for the progress bar may have to
  // start here.
  if (!work_running_) {
    work_running_ = true;
    work_clock_.start();
  }
  if (waiting_) {
    if (source_.Busy() || source_.StepBlocksPending()) return true;
    StartReading();
    if (waiting_) return true;
  }
  if (!parts_.empty()) {
    // The parts' threads call Line at the same time, which the source allows only once it has said
    // the lines are ready.
    if (!source_.PrepareLines(kPrepareBytes)) return true;
    if (parts_[0].reader == nullptr) {
      // Each part begins with the setup the program's first lines make.
      StartGuess guess;
      // A guess from at most 200 lines may be wrong for a later part; JoinNextPart makes up for
      // that by reading on from the seam until the states agree.
      for (std::size_t i = 0; i < 200 && i < line_count_; ++i) guess.Line(source_.Line(i));
      for (std::size_t p = 0; p < parts_.size(); ++p) {
        Part& part = parts_[p];
        const std::size_t lines = part.end - part.next;
        part.reader = std::make_unique<ProgramPathReader>(
            read_settings_, blocks_, static_cast<std::int64_t>(part.next),
            p == 0 ? line_count_ + line_count_ / 4 : lines + lines / 4,
            guess.At(static_cast<std::int64_t>(part.next)));
      }
    }
    if (!ReadParts(budget_ms)) return true;
    for (Part& part : parts_) part_paths_.push_back(part.reader->FinishPart());
    parts_.clear();
    ProgramPath head = std::move(part_paths_[0]);
    joining_ = 0;
    JoinNextPart(std::move(head));
    if (clock.elapsed() >= budget_ms) return true;
  }
  while (reader_ != nullptr) {
    if (!source_.PrepareLines(kPrepareBytes)) return true;
    // Done can come before the last line: after an edit or at a seam, the rest is taken from the
    // path already there once the state matches it.
    while (next_line_ < reader_end_ && !reader_->Done()) {
      const std::size_t end = std::min(reader_end_, next_line_ + 1024);
      for (; next_line_ < end && !reader_->Done(); ++next_line_) {
        reader_->Line(source_.Line(next_line_));
      }
      if (clock.elapsed() >= budget_ms) return true;
    }
    // joining_ is the part joined last. With 3 parts, 1 leads on to part 2, and at 2 the path is
    // whole; a reading without parts has 0 and passes by.
    if (joining_ > 0 && joining_ + 1 < part_paths_.size()) {
      ProgramPath head = reader_->Finish(static_cast<std::int64_t>(reader_end_));
      JoinNextPart(std::move(head));
      continue;
    }
    if (lines_read_again_ >= 0) lines_read_again_ = reader_->LinesRead();
    path_ = std::make_unique<PreviewPath>(reader_->Finish(static_cast<std::int64_t>(line_count_)));
    reader_.reset();
    if (!part_paths_.empty()) {
      part_paths_.clear();
#if defined(__GLIBC__)
      // The parts' moves, copied into the first part's room and freed, lie
      // in the heap, which keeps them unless asked to give them back.
      malloc_trim(0);
#endif
    }
    joining_ = 0;
    figures_ = path_->figures;
    ShowFigures();
    // A view the user has zoomed or panned stays as it is after an edit; a fitted one follows the
    // path's new extent.
    if (canvas_->fitted_) {
      canvas_->transform_ = FitTransform(*path_, canvas_->transform_.view, canvas_->size());
    }
    canvas_->drawing_wanted_ = true;
  }
  if (path_ != nullptr &&
      (canvas_->drawing_wanted_ || canvas_->DrawerRunning() || !canvas_->drawing_.Done())) {
    PreviewCanvas& c = *canvas_;
    if (c.drawing_wanted_) {
      // Begin replaces the image the thread draws into, so the thread must have ended first.
      c.StopDrawer();
      c.drawing_wanted_ = false;
      c.drawing_.Begin(path_.get(), c.transform_, c.size());
      c.StartDrawer();
    }
    if (c.DrawerRunning()) {
      // The flag is the last thing the thread stores, so the join below hardly waits and the event
      // loop is not held up.
      if (!c.drawer_done_) return true;
      c.drawer_.join();
    }
    while (!c.drawing_.Step(4096)) {
      if (clock.elapsed() >= budget_ms) return true;
    }
    // The image is handed over only when finished, together with the transform it was drawn with,
    // since paintEvent needs both to place it.
    c.shown_ = c.drawing_.image();
    c.shown_transform_ = c.drawing_.transform();
    c.shown_current_ = true;
    c.update();
    if (clock.elapsed() >= budget_ms) return true;
  }
  return false;
}

bool PreviewWindow::ReadParts(int budget_ms) {
  QElapsedTimer clock;
  clock.start();
  // Each part for the slice's time on a thread of its own, the first on this
  // one; the slice ends when all have stopped.
  const auto read = [this, &clock, budget_ms](Part& part) {
    while (part.next < part.end) {
      const std::size_t end = std::min(part.end, part.next + 1024);
      for (; part.next < end; ++part.next) part.reader->Line(source_.Line(part.next));
      if (clock.elapsed() >= budget_ms) return;
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t p = 1; p < parts_.size(); ++p) {
    // std::ref is needed because std::thread copies its arguments, and the reading has to advance
    // this very part. A part already at its end gets no thread.
    if (parts_[p].next < parts_[p].end) threads.emplace_back(read, std::ref(parts_[p]));
  }
  read(parts_[0]);
  // Joined before returning to the event loop, where an edit could change the text under the
  // threads; they also use this function's clock.
  for (std::thread& thread : threads) thread.join();
  bool all = true;
  std::size_t lines = 0;  // read of all parts, for the progress
  for (std::size_t p = 0; p < parts_.size(); ++p) {
    all = all && parts_[p].next == parts_[p].end;
    // The start of the part is taken off to leave the lines read: 900000 lines in 3 parts,
    // standing at 100000, 400000 and 650000, give 250000. During this stage next_line_ is such a
    // sum and not a position.
    lines += parts_[p].next - line_count_ * p / parts_.size();
  }
  next_line_ = lines;
  return all;
}

void PreviewWindow::JoinNextPart(ProgramPath&& head) {
  // Part joining_ + 1 after the lines before it, read again from its seam
  // until the state lines up with the one it began with.
  ++joining_;
  // joining_ is already raised: joining part 1 of 3 in 900000 lines gives the seam 300000 and the
  // end 600000. The line at the seam is passed as if it had been edited, which makes the reader
  // start again there.
  const auto seam = static_cast<std::int64_t>(line_count_ * joining_ / part_paths_.size());
  reader_end_ = line_count_ * (joining_ + 1) / part_paths_.size();
  reader_ = std::make_unique<ProgramPathReader>(
      read_settings_, blocks_, JoinParts(std::move(head), std::move(part_paths_[joining_])), seam,
      seam + 1, seam + 1);
  next_line_ = static_cast<std::size_t>(reader_->NextLine());
}

void PreviewWindow::UpdateStatus() {
  QString text;
  double fraction = 1;
  // The tests follow the order of the stages in Slice. Fraction is the one thing of the drawing
  // that may be asked while its thread runs.
  if (waiting_) {
    text = QStringLiteral("等待文本…");
  } else if (restart_.isActive() || reader_ != nullptr || !parts_.empty()) {
    fraction = line_count_ == 0 ? 0 : double(next_line_) / double(line_count_);
    text = first_line_ == 0
               ? QStringLiteral("正在读取文本：%1 / %2 行").arg(next_line_).arg(line_count_)
               : QStringLiteral("正在重读第 %1 行起：%2 / %3 行")
                     .arg(first_line_ + 1)
                     .arg(next_line_)
                     .arg(line_count_);
  } else if (canvas_->DrawerRunning() || !canvas_->drawing_.Done() || canvas_->drawing_wanted_) {
    fraction = canvas_->drawing_.Fraction();
    text = QStringLiteral("正在绘制…");
  } else if (path_ != nullptr) {
    text = QStringLiteral("%1 行，%2 个移动，%3 个停顿")
               .arg(path_->lines)
               .arg(path_->moves.moves.size())
               .arg(path_->stop_count);
  }
  status_->setText(text);
  const bool busy = work_running_ && !(path_ != nullptr && canvas_->Complete());
  if (busy && work_clock_.elapsed() > kProgressAfterMs) {
    progress_->setValue(static_cast<int>(fraction * 100));
    progress_->show();
  } else {
    progress_->hide();
  }
}

void PreviewWindow::ShowFigures() {
  if (!figures_.has_value()) {
    figures_label_->clear();
    return;
  }
  const ProgramFigures& f = *figures_;
  QString t;
  const auto row = [&t](const QString& name, const QString& value) {
    // Passing both strings to one arg call fills them in a single pass, so a percent sign in the
    // name is not taken for a placeholder.
    t += QStringLiteral("<tr><td>%1</td><td align=right>%2</td></tr>").arg(name, value);
  };
  t += QStringLiteral("<table cellspacing=2>");
  row(QStringLiteral("行数"), QString::number(f.lines));
  row(QStringLiteral("运动行"), QString::number(f.motion_lines));
  row(QStringLiteral("快速移动"), QString::number(f.rapid_moves));
  row(QStringLiteral("进给移动"), QString::number(f.feed_moves));
  row(QStringLiteral("圆弧"), QString::number(f.arc_moves));
  row(QStringLiteral("文本中的单步段"), QString::number(f.step_blocks));
  row(QStringLiteral("处理将插入"), QString::number(f.stops));
  row(QStringLiteral("X (mm)"), RangeText(f.x));
  row(QStringLiteral("Y (mm)"), RangeText(f.y));
  row(QStringLiteral("Z (mm)"), RangeText(f.z));
  row(QStringLiteral("快速路径 (mm)"), Number(f.rapid_length_mm, 1));
  row(QStringLiteral("进给路径 (mm)"), Number(f.feed_length_mm, 1));
  QString tools;
  for (std::size_t i = 0; i < f.tools.size() && i < 8; ++i) {
    tools += QStringLiteral("T%1 ").arg(f.tools[i].t);
  }
  if (f.tools.size() > 8) tools += QStringLiteral("…");
  row(QStringLiteral("刀具"), tools.isEmpty() ? QStringLiteral("–") : tools.trimmed());
  row(QStringLiteral("进给 F"), RangeText(f.feed));
  row(QStringLiteral("主轴 S"), RangeText(f.spindle));
  row(QStringLiteral("未能读取的行"), QString::number(f.unread.size()));
  row(QStringLiteral("时间：进给"), Seconds(f.time_s.feed));
  row(QStringLiteral("时间：快速"), Seconds(f.time_s.rapid));
  row(QStringLiteral("时间：暂停"), Seconds(f.time_s.dwell));
  row(QStringLiteral("时间：单步停顿"), Seconds(f.time_s.stops));
  row(QStringLiteral("合计"), Seconds(f.time_s.total));
  row(QStringLiteral("不含停顿"), Seconds(f.time_s.total_without_stops));
  t += QStringLiteral("</table>");
  if (!f.unread.empty()) {
    t += QStringLiteral("<p>");
    for (std::size_t i = 0; i < f.unread.size() && i < 5; ++i) {
      // The label shows rich text, so the issue's text is escaped; a `<` in it would otherwise be
      // read as a tag.
      t += QStringLiteral("第 %1 行：%2<br>")
               .arg(f.unread[i].line)
               .arg(IssueText(f.unread[i].issue).toHtmlEscaped());
    }
    t += QStringLiteral("</p>");
  }
  figures_label_->setText(t);
}

void PreviewWindow::StepCaret(std::int64_t by) {
  const auto count = static_cast<std::int64_t>(source_.LineCount());
  // An empty text would give clamp an upper bound of 0 below its lower bound of 1, which is
  // undefined. Otherwise a step past either end stops there: 95 + 10 in 100 lines goes to 100.
  if (count == 0) return;
  const std::int64_t line = std::clamp<std::int64_t>(source_.CaretLine() + by, 1, count);
  source_.SetCaretLine(line);
}

}  // namespace kvt7::ui
