/*
 * Keeps a set of controls and one TStepRules in agreement. A change to a control runs
 * ReadControls, which builds the rules whole from the controls and, only if they differ from
 * rules_, stores them and emits rulesChanged. SetRules goes the other way with showing_ set, so
 * that the controls' own signals are ignored meanwhile. Arrange decides from open_, rules_ and the
 * warnings label what is visible and emits heightChanged; sizeHint answers the height wanted, and
 * resizeEvent places the parts in the height given. Texts pass between the fields and the rules'
 * bytes through codec_.
 */
#include "ui/gcode/rules_strip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "core/text/number_text.h"
#include "ui/textview/codecs/display_text.h"
#include "ui/textview/codecs/gbk_codec.h"

namespace kvt7::ui {

namespace {

// The block's lines in one field: separated by " | " (a bar is no G-code).
constexpr char kLineSeparator = '|';

// The texts of the fields are held as bytes in the encoding of the text that
// the blocks go into, as typed text is.
QString Bytes(const DisplayCodec& codec, const std::string& bytes) {
  return DecodeText(codec, bytes, EscapeAs::kPrivateUse);
}
std::string Encoded(const DisplayCodec& codec, const QString& text) { return codec.Encode(text); }

}  // namespace

// Only what restricts something gets a part, so Every 1 and OnlyNMultiple 0 leave no trace. With
// just OnlyNMultiple 10 and Every 3 set the line is "单步规则：仅 N10倍；每 3 行".
QString RulesSummary(const TStepRules& rules, const DisplayCodec& codec) {
  if (!rules.Any()) return QString();
  QStringList parts;
  QStringList skip;
  if (rules.SkipBlank) skip << QStringLiteral("空行");
  if (rules.SkipComment) skip << QStringLiteral("注释");
  if (rules.SkipTape) skip << QStringLiteral("%行");
  if (rules.SkipName) skip << QStringLiteral("程序名");
  if (rules.SkipEnd) skip << QStringLiteral("结束后");
  if (!skip.isEmpty()) parts << QStringLiteral("跳过 ") + skip.join(QLatin1Char(' '));
  QStringList only;
  if (rules.OnlyMotion) only << QStringLiteral("运动");
  if (rules.OnlyRapid) only << QStringLiteral("快速");
  if (rules.OnlyToolChange) only << QStringLiteral("换刀");
  if (rules.OnlyNMultiple > 0) only << QStringLiteral("N%1倍").arg(rules.OnlyNMultiple);
  if (!only.isEmpty()) parts << QStringLiteral("仅 ") + only.join(QLatin1Char(' '));
  if (!rules.EndLineText.empty()) {
    // The line as the rule reads it; a text that is no number sets no end
    // line, and the line says so rather than look like one in force.
    if (const std::optional<std::int32_t> end = TryParseNumberText(rules.EndLineText)) {
      parts << QStringLiteral("至第 %1 行").arg(*end);
    } else {
      parts << QStringLiteral("至行“%1”不是行号，不起作用").arg(Bytes(codec, rules.EndLineText));
    }
  }
  if (rules.Every > 1) parts << QStringLiteral("每 %1 行").arg(rules.Every);
  if (rules.BlockDelete == BlockDeleteMode::kPrefix) parts << QStringLiteral("跳段加 /");
  if (rules.BlockDelete == BlockDeleteMode::kSkip) parts << QStringLiteral("跳段不停");
  if (!rules.BlockLines.empty()) {
    QStringList lines;
    for (const std::string& line : rules.BlockLines) lines << Bytes(codec, line);
    parts << QStringLiteral("段：") + lines.join(QStringLiteral(" | "));
  }
  return QStringLiteral("单步规则：") + parts.join(QStringLiteral("；"));
}

StepRulesStrip::StepRulesStrip(QWidget* parent) : QFrame(parent), codec_(&GbkCodec::Instance()) {
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setCursor(Qt::ArrowCursor);
  panel_ = new QWidget(this);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("rulesSummary"));
  summary_->setCursor(Qt::PointingHandCursor);
  summary_->setToolTip(QStringLiteral("单击修改单步规则"));
  QPalette quiet = summary_->palette();
  quiet.setColor(QPalette::WindowText, quiet.color(QPalette::PlaceholderText));
  summary_->setPalette(quiet);
  summary_->setContentsMargins(4, 0, 4, 0);
  warnings_ = new QLabel(this);
  warnings_->setObjectName(QStringLiteral("rulesWarnings"));
  warnings_->setCursor(Qt::PointingHandCursor);
  warnings_->setToolTip(QStringLiteral("单击转到下一条提醒所在的行"));
  warnings_->setContentsMargins(4, 0, 4, 0);
  QPalette warm = warnings_->palette();
  warm.setColor(QPalette::WindowText, QColor(0xa3, 0x4a, 0x00));
  warnings_->setPalette(warm);
  warnings_->hide();

  // Each control is wired to ReadControls as soon as it is made, and ReadControls reads all of
  // them, so no value may change in this constructor until the last control exists.
  const auto toggle = [this](const QString& text, const QString& tip, const char* name) {
    auto* box = new QCheckBox(text, panel_);
    box->setToolTip(tip);
    box->setObjectName(QString::fromLatin1(name));
    connect(box, &QCheckBox::toggled, this, [this] { ReadControls(); });
    return box;
  };
  const auto field = [this](int width, const QString& tip, const char* name) {
    auto* edit = new QLineEdit(panel_);
    edit->setToolTip(tip);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(width);
    connect(edit, &QLineEdit::textChanged, this, [this] { ReadControls(); });
    return edit;
  };
  skip_blank_ = toggle(QStringLiteral("空行"), QStringLiteral("空行之后不插入单步段"), "skipBlank");
  skip_comment_ =
      toggle(QStringLiteral("注释"), QStringLiteral("只有注释的行之后不插入"), "skipComment");
  skip_tape_ = toggle(QStringLiteral("%"), QStringLiteral("% 行之后不插入"), "skipTape");
  skip_name_ =
      toggle(QStringLiteral("程序名"), QStringLiteral("程序名行（O1234）之后不插入"), "skipName");
  skip_end_ = toggle(QStringLiteral("结束后"),
                     QStringLiteral("程序结束行（M2/M30）及其后各行之后不插入"), "skipEnd");
  only_motion_ =
      toggle(QStringLiteral("运动"), QStringLiteral("只在有轴移动的行之后插入"), "onlyMotion");
  only_rapid_ =
      toggle(QStringLiteral("快速"), QStringLiteral("只在快速移动（G0）的行之后插入"), "onlyRapid");
  only_tool_ = toggle(QStringLiteral("换刀"), QStringLiteral("只在换刀（T、M6）的行之后插入"),
                      "onlyToolChange");
  only_n_ = field(44, QStringLiteral("只在 N 号为此数倍数的行之后插入（空：不限）"), "onlyN");
  // An empty field still reports its change, and ReadControls reads it as 0, which is no limit.
  only_n_->setValidator(new QIntValidator(0, 999999999, only_n_));
  end_line_ = field(56, QStringLiteral("此行号之后不再插入（空：到末行）"), "endLine");
  every_ = field(36, QStringLiteral("符合规则的行中每隔几行插入一次（空或 1：每行）"), "every");
  every_->setValidator(new QIntValidator(1, 999999, every_));
  block_delete_ = new QComboBox(panel_);
  block_delete_->setObjectName(QStringLiteral("blockDelete"));
  // The order of the items is the order of BlockDeleteMode's values: ReadControls casts the index
  // to the mode and SetRules casts it back, so the two must change together.
  block_delete_->addItems(
      {QStringLiteral("照常插入"), QStringLiteral("段前加 /"), QStringLiteral("不插入")});
  block_delete_->setToolTip(QStringLiteral("跳段行（以 / 开头）之后的单步段"));
  // Connected only after addItems, which moves the index from -1 to 0: the signal would otherwise
  // run ReadControls while block_lines_ is still unset.
  connect(block_delete_, &QComboBox::currentIndexChanged, this, [this] { ReadControls(); });
  block_lines_ = field(
      250,
      QStringLiteral(
          "单步段各行，以 | 分隔；{mode} {port} {dwell} {seconds} 代入（空：M3xx | G04Pxxx）"),
      "blockLines");
  block_lines_->setPlaceholderText(QStringLiteral("{mode}{port} | G04P{dwell}"));
  close_ = new QToolButton(panel_);
  close_->setText(QStringLiteral("×"));
  close_->setToolTip(QStringLiteral("关闭 (Esc)"));
  close_->setAutoRaise(true);
  connect(close_, &QToolButton::clicked, this, [this] {
    Close();
    emit closed();
  });

  auto* grid = new QGridLayout(panel_);
  grid->setContentsMargins(4, 2, 2, 2);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(1);
  // The labels made without a parent become children of panel_ when their row is added to the
  // grid, which owns them from then on through that panel.
  const auto row = [grid](int r, const QString& label, std::vector<QWidget*> widgets) {
    grid->addWidget(new QLabel(label), r, 0);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    for (QWidget* w : widgets) line->addWidget(w);
    line->addStretch(1);
    grid->addLayout(line, r, 1);
  };
  auto* title = new QLabel(QStringLiteral("<b>单步规则</b>"), panel_);
  auto* head = new QHBoxLayout;
  head->addWidget(title);
  head->addStretch(1);
  head->addWidget(close_);
  grid->addLayout(head, 0, 0, 1, 2);
  row(1, QStringLiteral("跳过"), {skip_blank_, skip_comment_, skip_tape_, skip_name_, skip_end_});
  row(2, QStringLiteral("仅"),
      {only_motion_, only_rapid_, only_tool_, new QLabel(QStringLiteral("N 倍数")), only_n_});
  row(3, QStringLiteral("范围"),
      {new QLabel(QStringLiteral("至行")), end_line_, new QLabel(QStringLiteral("每")), every_,
       new QLabel(QStringLiteral("行 跳段")), block_delete_});
  row(4, QStringLiteral("段"), {block_lines_});
  // Esc must work whichever control has the focus, so each one is filtered. This has to follow the
  // rows, since findChildren sees only what is already in the panel.
  for (QWidget* w : panel_->findChildren<QWidget*>()) w->installEventFilter(this);
  hide();
  Arrange();
}

void StepRulesStrip::ReadControls() {
  // SetRules changes the controls one by one; without this return the first change would read a
  // mix of old and new values back into rules_.
  if (showing_) return;
  TStepRules rules;
  rules.SkipBlank = skip_blank_->isChecked();
  rules.SkipComment = skip_comment_->isChecked();
  rules.SkipTape = skip_tape_->isChecked();
  rules.SkipName = skip_name_->isChecked();
  rules.SkipEnd = skip_end_->isChecked();
  rules.OnlyMotion = only_motion_->isChecked();
  rules.OnlyRapid = only_rapid_->isChecked();
  rules.OnlyToolChange = only_tool_->isChecked();
  rules.OnlyNMultiple = only_n_->text().toLongLong();
  rules.EndLineText = Encoded(*codec_, end_line_->text().trimmed());
  // An empty field gives 0, as does a typed 0, and both are raised to 1, every line.
  rules.Every = std::max(1, every_->text().toInt());
  rules.BlockDelete = static_cast<BlockDeleteMode>(block_delete_->currentIndex());
  // Blank pieces are dropped: " M301 | | G04P500 " gives the two lines M301 and G04P500, and an
  // empty field gives no lines at all.
  for (const QString& line : block_lines_->text().split(QLatin1Char(kLineSeparator))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) rules.BlockLines.push_back(Encoded(*codec_, trimmed));
  }
  // Different texts can mean the same rules, such as 1 and nothing in the every-K field or a space
  // added at the end of a text; these tell nobody.
  if (rules == rules_) return;
  rules_ = std::move(rules);
  summary_->setText(RulesSummary(rules_, *codec_));
  // Emitted once rules_ and the summary are both new, so a receiver that asks Rules() gets the new
  // ones.
  emit rulesChanged();
  // While open, the panel's layout does not depend on the rules. Closed, as when SetCodec calls,
  // the summary line may have to come or go.
  if (!open_) Arrange();
}

void StepRulesStrip::SetRules(const TStepRules& rules) {
  showing_ = true;
  rules_ = rules;
  skip_blank_->setChecked(rules.SkipBlank);
  skip_comment_->setChecked(rules.SkipComment);
  skip_tape_->setChecked(rules.SkipTape);
  skip_name_->setChecked(rules.SkipName);
  skip_end_->setChecked(rules.SkipEnd);
  only_motion_->setChecked(rules.OnlyMotion);
  only_rapid_->setChecked(rules.OnlyRapid);
  only_tool_->setChecked(rules.OnlyToolChange);
  // Values that limit nothing are shown as an empty field, which ReadControls turns back into the
  // same value.
  only_n_->setText(rules.OnlyNMultiple > 0 ? QString::number(rules.OnlyNMultiple) : QString());
  end_line_->setText(Bytes(*codec_, rules.EndLineText));
  every_->setText(rules.Every > 1 ? QString::number(rules.Every) : QString());
  block_delete_->setCurrentIndex(static_cast<int>(rules.BlockDelete));
  QStringList lines;
  for (const std::string& line : rules.BlockLines) lines << Bytes(*codec_, line);
  block_lines_->setText(lines.join(QStringLiteral(" | ")));
  summary_->setText(RulesSummary(rules_, *codec_));
  showing_ = false;
  Arrange();
}

void StepRulesStrip::SetCodec(const DisplayCodec& codec) {
  // Codecs are told apart by address, and only the pointer is kept, so the codec has to outlive
  // its use here.
  if (&codec == codec_) return;
  codec_ = &codec;
  // The fields hold the text itself, so the new bytes are made from them and the old bytes need no
  // decoding. Where both encodings give the same bytes, ReadControls finds equal rules and stops.
  ReadControls();
}

void StepRulesStrip::Open() {
  open_ = true;
  Arrange();
  skip_blank_->setFocus(Qt::ShortcutFocusReason);
}

// Does not emit closed(): the button and Esc do that themselves after calling this, so a caller
// that closes the strip from code gets heightChanged only.
void StepRulesStrip::Close() {
  open_ = false;
  Arrange();
}

void StepRulesStrip::SetWarnings(const QString& text) {
  warnings_->setText(text);
  warnings_->setVisible(!text.isEmpty());
  Arrange();
}

void StepRulesStrip::Arrange() {
  panel_->setVisible(open_);
  summary_->setVisible(!open_ && rules_.Any());
  // isHidden rather than isVisible: a label inside a hidden strip is never visible, so with
  // isVisible a warning could not bring up a strip that is itself hidden.
  const bool shown = open_ || rules_.Any() || !warnings_->isHidden();
  setVisible(shown);
  emit heightChanged();
}

void StepRulesStrip::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const int warned = warnings_->isHidden() ? 0 : warnings_->sizeHint().height();
  // The panel and the summary share one rectangle because Arrange never shows both. The warnings
  // take their own height at the bottom and the rest goes to the top part: of 108 pixels with a
  // warning line of 16, the top gets 92.
  const QRect top(0, 0, width(), height() - warned);
  panel_->setGeometry(top);
  summary_->setGeometry(top);
  warnings_->setGeometry(0, height() - warned, width(), warned);
}

QSize StepRulesStrip::sizeHint() const {
  int height = open_          ? panel_->sizeHint().height()
               : rules_.Any() ? summary_->sizeHint().height() + 2
                              : 0;
  if (!warnings_->isHidden()) height += warnings_->sizeHint().height() + 2;
  // The width is the panel's even when closed, so opening and closing change only the height.
  return {panel_->sizeHint().width(), height};
}

bool StepRulesStrip::eventFilter(QObject* watched, QEvent* event) {
  // Accepting the override makes Qt send Esc on as an ordinary key press, handled below, instead
  // of giving it to a shortcut of the window. False is returned because the press itself is still
  // to come.
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    event->accept();
    return false;
  }
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    Close();
    emit closed();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void StepRulesStrip::mousePressEvent(QMouseEvent* event) {
  // The labels pass their clicks up to the strip, with the position in the strip's coordinates, as
  // geometry() is. The warnings are tested first because any other left click on a closed strip
  // opens it.
  if (event->button() == Qt::LeftButton && !warnings_->isHidden() &&
      warnings_->geometry().contains(event->position().toPoint())) {
    emit warningClicked();
    return;
  }
  if (!open_ && event->button() == Qt::LeftButton) {
    Open();
    return;
  }
  QFrame::mousePressEvent(event);
}

}  // namespace kvt7::ui
