// The stepping rules as the window sets them: a slim strip "单步规则" at the
// bottom of the text box, above the find bar, with the skipped kinds and the
// only-kinds as toggles, the N multiple, the end line, every K, what a
// block-delete line gets and the block's lines. Closed, it leaves one quiet
// line that says what it holds whenever any rule is in force (a click on it
// opens the strip again), so that the user always sees that the blocks do
// not follow every line; with every rule off it takes no room.
//
// The strip holds no rule of its own: it reads its controls into a
// TStepRules (core/convert/step_rules.h), which the conversion, the gutter
// and the removal take as they are.
#pragma once

#include <QFrame>
#include <QString>
#include <vector>

#include "core/convert/step_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace kvt7::ui {

class DisplayCodec;

// One line of what the rules hold ("单步规则：跳过 空行 注释；仅 运动；每 3 行"),
// empty with every rule off; the texts of the rules read by `codec`.
QString RulesSummary(const TStepRules& rules, const DisplayCodec& codec);

class StepRulesStrip : public QFrame {
  Q_OBJECT
 public:
  explicit StepRulesStrip(QWidget* parent);

  // Opens the strip with the focus on its first toggle; Close leaves the
  // quiet line (or nothing with every rule off).
  void Open();
  void Close();
  bool IsOpen() const { return open_; }

  const TStepRules& Rules() const { return rules_; }
  // Shows `rules` in the controls (no rulesChanged).
  void SetRules(const TStepRules& rules);
  // The encoding of the text the blocks go into (GBK at first): the fields'
  // texts are held in it, and read again when it changes (rulesChanged when
  // their bytes do).
  void SetCodec(const DisplayCodec& codec);

  // The check's warnings after a Process, one line under the rest (a click
  // on it: warningClicked); empty: none, the line goes.
  void SetWarnings(const QString& text);

  QSize sizeHint() const override;

 signals:
  void warningClicked();
  void rulesChanged();
  // Shown, hidden, or its height changed: the box makes room for it.
  void heightChanged();
  // Closed by Esc or its button: the focus goes back to the text.
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ReadControls();
  void Arrange();

  TStepRules rules_;
  const DisplayCodec* codec_;
  bool open_ = false;
  bool showing_ = false;  // the controls are being set from rules_
  QWidget* panel_;        // the controls, while open
  QLabel* summary_;       // the quiet line, while closed
  QLabel* warnings_;      // the check's warnings, while there are any
  QCheckBox* skip_blank_;
  QCheckBox* skip_comment_;
  QCheckBox* skip_tape_;
  QCheckBox* skip_name_;
  QCheckBox* skip_end_;
  QCheckBox* only_motion_;
  QCheckBox* only_rapid_;
  QCheckBox* only_tool_;
  QLineEdit* only_n_;
  QLineEdit* end_line_;
  QLineEdit* every_;
  QComboBox* block_delete_;
  QLineEdit* block_lines_;
  QToolButton* close_;
};

}  // namespace kvt7::ui
