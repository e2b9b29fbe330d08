/*
 * Shows a notice row and a status row for a text box: file name or message, caret line and column,
 * line count, step blocks and encoding. Model changes and caret moves only start a zero timer
 * through Refresh, and Update then reads the box once for however many came in. Update finds the
 * caret's row and starts the column count, which for a long row runs on in timer turns, while
 * ShowRow writes whatever is known into the labels. Row visibility goes through Arrange, which
 * emits heightChanged so that a listener can ask for WantedHeight and call Place.
 */
#include "ui/textview/status_line.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimerEvent>
#include <QToolButton>
#include <algorithm>
#include <string>

#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

// The bytes of a row counted at once; beyond them the count goes in slices
// of this size, one per turn of the event loop.
constexpr std::size_t kCountSlice = std::size_t{1} << 20;
// While the box looks for step blocks, it is asked again this often (ms).
constexpr int kBlocksPoll = 150;

// Plain text keeps Qt from reading a file name or message that looks like markup as rich text.
QLabel* Part(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// The labels take notice_row_ and status_row_ as parents, so the class must declare those two
// before the labels: members are built in declaration order, not in the order of this list.
MemoStatusLine::MemoStatusLine(TMemo& memo)
    : QFrame(&memo),
      memo_(memo),
      notice_row_(new QWidget(this)),
      notice_text_(Part(notice_row_)),
      notice_link_(new QLabel(notice_row_)),
      status_row_(new QWidget(this)),
      name_(Part(status_row_)),
      place_(Part(status_row_)),
      lines_(Part(status_row_)),
      blocks_(Part(status_row_)),
      encoding_(Part(status_row_)) {
  setObjectName(QStringLiteral("StatusLine"));
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  setCursor(Qt::ArrowCursor);
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(4, 1, 4, 1);
  rows->setSpacing(1);
  rows->addWidget(notice_row_);
  rows->addWidget(status_row_);

  // The notice: what happened to the file, the link, close.
  auto* notice = new QHBoxLayout(notice_row_);
  notice->setContentsMargins(0, 0, 0, 0);
  notice->setSpacing(6);
  // Ignored width keeps a long text from widening the line's size hint; the stretch of 1 gives the
  // label the room that is left.
  notice_text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  notice->addWidget(notice_text_, 1);
  notice_link_->setTextFormat(Qt::RichText);
  notice_link_->setText(QStringLiteral("<a href=\"reload\">重新载入</a>"));
  notice_link_->setToolTip(QStringLiteral("从磁盘重新载入文件（可撤销）"));
  notice_link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  notice->addWidget(notice_link_);
  auto* close = new QToolButton(notice_row_);
  close->setText(QStringLiteral("✕"));
  close->setToolTip(QCoreApplication::translate("QPlatformTheme", "Close"));
  close->setAutoRaise(true);
  // Without this, a click on the button could take the keyboard focus from the text box.
  close->setFocusPolicy(Qt::NoFocus);
  notice->addWidget(close);
  connect(notice_link_, &QLabel::linkActivated, this, [this] { emit reloadRequested(); });
  connect(close, &QToolButton::clicked, this, &MemoStatusLine::HideNotice);
  notice_row_->setAutoFillBackground(true);
  notice_row_->setBackgroundRole(QPalette::ToolTipBase);
  notice_text_->setForegroundRole(QPalette::ToolTipText);

  // The status: name (or message), caret, lines, blocks, encoding.
  auto* status = new QHBoxLayout(status_row_);
  status->setContentsMargins(0, 0, 0, 0);
  status->setSpacing(10);
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status->addWidget(name_, 1);
  for (QLabel* part : {place_, lines_, blocks_, encoding_}) status->addWidget(part);
  for (QLabel* part : {name_, place_, lines_, blocks_, encoding_}) {
    part->setForegroundRole(QPalette::PlaceholderText);
  }
  place_->setToolTip(QStringLiteral("光标所在的行和列（列按字符计）"));
  blocks_->setToolTip(QStringLiteral("文本中的单步段"));
  encoding_->setToolTip(QStringLiteral("文本按此编码显示"));

  // The model's one notice of a change (the text, its code page), and the
  // caret's moves.
  connect(&memo_.Model(), &MemoModel::Changed, this, &MemoStatusLine::Refresh);
  connect(&memo_, &TMemo::CaretMoved, this, &MemoStatusLine::Refresh);
  // The text as it stands now counts as saved until MarkSaved takes a later revision.
  saved_revision_ = memo_.Model().Revision();
  notice_row_->hide();
  Arrange();
  Update();
}

void MemoStatusLine::SetFile(const QString& name) {
  file_ = name;
  MarkSaved();
}

void MemoStatusLine::MarkSaved() {
  saved_revision_ = memo_.Model().Revision();
  Refresh();
}

// Compares for inequality, so any revision other than the saved one counts as modified, not just a
// higher one.
bool MemoStatusLine::Modified() const { return memo_.Model().Revision() != saved_revision_; }

// The message is tied to the current revision: ShowRow drops it once the text has another one,
// while caret moves leave it standing.
void MemoStatusLine::ShowMessage(const QString& text) {
  message_ = text;
  message_revision_ = memo_.Model().Revision();
  Update();
}

// A notice already up only changes its text and link; Arrange, and with it heightChanged, runs
// just when the row appears.
void MemoStatusLine::ShowNotice(const QString& text, bool can_reload) {
  notice_text_->setText(text);
  notice_text_->setToolTip(text);
  notice_link_->setVisible(can_reload);
  if (notice_shown_) return;
  notice_shown_ = true;
  Arrange();
}

void MemoStatusLine::HideNotice() {
  if (!notice_shown_) return;
  notice_shown_ = false;
  Arrange();
}

QString MemoStatusLine::NoticeText() const {
  return notice_shown_ ? notice_text_->text() : QString();
}

void MemoStatusLine::SetRowShown(bool shown) {
  if (shown == row_shown_) return;
  row_shown_ = shown;
  Arrange();
  if (shown) Update();
}

// isHidden tells the line's own state, not whether its window is on screen, so a height is given
// even before the window is shown.
int MemoStatusLine::WantedHeight() const { return isHidden() ? 0 : sizeHint().height(); }

void MemoStatusLine::Place(const QRect& place) {
  setFixedSize(place.size());
  move(place.topLeft());
}

void MemoStatusLine::Arrange() {
  notice_row_->setVisible(notice_shown_);
  status_row_->setVisible(row_shown_);
  setVisible(notice_shown_ || row_shown_);
  // Activating the layout now makes sizeHint current before listeners of heightChanged ask for it.
  if (layout() != nullptr) layout()->activate();
  emit heightChanged();
}

// The pointer is kept and read again in later timer turns, so the part must stay valid until
// another is set; null takes the blocks label away.
void MemoStatusLine::SetBlocksPart(StatusPart* part) {
  blocks_part_ = part;
  Refresh();
}

// A timer already running is left alone, so a burst of changes leads to one Update in the next
// turn of the event loop.
void MemoStatusLine::Refresh() {
  if (!refresh_.isActive()) refresh_.start(0, this);
}

void MemoStatusLine::timerEvent(QTimerEvent* event) {
  if (event->timerId() == refresh_.timerId()) {
    refresh_.stop();
    Update();
  } else if (event->timerId() == count_.timerId()) {
    if (CountColumnSlice()) {
      count_.stop();
      ShowRow();
    }
  } else if (event->timerId() == blocks_poll_.timerId()) {
    // The label is written again once the part no longer has work pending, or is gone; until then
    // the timer keeps running.
    if (blocks_part_ == nullptr || !blocks_part_->Pending()) {
      blocks_poll_.stop();
      ShowRow();
    }
  } else {
    QFrame::timerEvent(event);
  }
}

void MemoStatusLine::Update() {
  refresh_.stop();
  if (!row_shown_) return;  // read again when shown
  const std::size_t caret = std::min(memo_.CaretPosition(), memo_.Store().size());
  const std::size_t row = memo_.Store().RowOf(caret);
  line_ = row + 1;
  const std::size_t row_start = memo_.Store().RowStart(row);
  const std::uint64_t revision = memo_.Model().Revision();
  // A count, finished or under way, is kept while row start, caret and revision are the same.
  // Otherwise it starts anew, as it also does when there is neither a column nor a running count.
  if ((!column_.has_value() && !count_.isActive()) || count_state_.row_start != row_start ||
      count_state_.caret != caret || count_state_.revision != revision) {
    // The count starts at the row's first byte with no characters; clearing column_ makes ShowRow
    // print "…" until a result is there.
    count_state_ = Count{row_start, caret, row_start, 0, revision};
    column_.reset();
    StartColumn();
  }
  if (blocks_part_ != nullptr && blocks_part_->Pending() && !blocks_poll_.isActive()) {
    blocks_poll_.start(kBlocksPoll, this);
  }
  ShowRow();
}

void MemoStatusLine::StartColumn() {
  count_.stop();
  // A short way to the caret is counted at once, a long one in slices.
  if (count_state_.caret - count_state_.row_start <= kCountSlice) {
    CountColumnSlice();
  } else {
    count_.start(0, this);
  }
}

// Counts characters from where the last slice stopped and returns true when there is nothing more
// to do. With a row start of 100 and a caret at 104, characters of 1, 2 and 1 bytes bring the
// offset to 104 and the count to 3, so the column is 4.
bool MemoStatusLine::CountColumnSlice() {
  Count& c = count_state_;
  const TextStore& store = memo_.Store();
  // Offsets that no longer fit the text end the count and leave the column unset.
  if (c.caret > store.size() || c.row_start > c.caret) return true;
  const std::size_t row_end = memo_.Store().RowEnd(memo_.Store().RowOf(c.row_start));
  const std::size_t limit = std::min(c.caret, c.at + kCountSlice);
  // A few bytes past the limit, so that a character that starts before it
  // is decoded whole; the row's end is the end only where it is reached.
  const std::size_t to = std::min(row_end, limit + 8);
  std::string bytes;
  store.CopyTo(c.at, to - c.at, bytes);
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const DisplayCodec& codec = memo_.codec();
  constexpr std::size_t kBatch = 256;
  DecodedChar chars[kBatch];
  const unsigned char* p = begin;
  std::size_t at = c.at;
  bool stop = false;
  while (!stop && at < limit && p < end) {
    const std::size_t n = codec.Decode(p, end, chars, kBatch);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      // A slice does not end before the second of two joined escapes,
      // where decoding cannot start.
      if (at >= c.caret || (at >= limit && !chars[i].joined)) {
        stop = true;
        break;
      }
      at += chars[i].length;
      p += chars[i].length;
      ++c.chars;
    }
  }
  // Stored with c.chars so that the next slice goes on from here; it may lie a little past the
  // limit, as the last character is taken whole.
  c.at = at;
  // Reaching the row's end finishes the count too, even with the caret further on.
  if (at < c.caret && at < row_end) return false;
  column_ = c.chars + 1;
  return true;
}

void MemoStatusLine::ShowRow() {
  if (!row_shown_) return;
  const bool message = !message_.isEmpty() && message_revision_ == memo_.Model().Revision();
  if (!message) message_.clear();
  const bool modified = Modified();
  QString name = file_.isEmpty() ? QStringLiteral("未打开文件") : QFileInfo(file_).fileName();
  if (modified) name += QStringLiteral(" *");
  name_->setText(message ? message_ : name);
  QString tip = file_.isEmpty() ? QString() : QDir::toNativeSeparators(file_);
  if (modified)
    tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("已修改");
  name_->setToolTip(message ? message_ : tip);
  place_->setText(QStringLiteral("行 %1, 列 %2")
                      .arg(line_)
                      .arg(column_.has_value() ? QString::number(*column_) : QStringLiteral("…")));
  lines_->setText(QStringLiteral("共 %1 行").arg(memo_.Lines().LineCount()));
  blocks_->setVisible(blocks_part_ != nullptr);
  if (blocks_part_ != nullptr) blocks_->setText(blocks_part_->Text());
  encoding_->setText(memo_.codec().Name());
}

// Finishes pending work at once instead of waiting for the timers: a due Update runs first, as it
// may start a new count, then the slices run to the end. The blocks label is left out when no part
// is set.
QString MemoStatusLine::Text() {
  if (refresh_.isActive()) Update();
  while (count_.isActive()) {
    if (CountColumnSlice()) count_.stop();
  }
  ShowRow();
  QStringList parts;
  for (QLabel* part : {name_, place_, lines_, blocks_, encoding_}) {
    if (part != blocks_ || blocks_part_ != nullptr) parts << part->text();
  }
  return parts.join(QStringLiteral("  "));
}

}  // namespace kvt7::ui
