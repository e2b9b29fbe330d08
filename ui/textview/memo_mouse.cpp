// The mouse on the text box: clicks place the caret, drags and double
// clicks select (by words after a double click, scrolling while the pointer
// is outside), the middle button pastes the X selection; and the context menu.
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>
#include <tuple>

#include "ui/textview/memo.h"
#include "ui/textview/status_line.h"
#include "ui/textview/view_settings.h"

namespace kvt7::ui {

void TMemo::mousePressEvent(QMouseEvent* e) {
  // The composition is ended before the pointer is turned into an offset, because the text that
  // the offset counts in may change with it.
  CommitPreedit();
  if (e->button() == Qt::LeftButton) {
    const std::size_t offset = OffsetAt(e->position().toPoint());
    mouse_.selecting = true;
    // Cleared at each left press, or a drag after an earlier double click would still go by words.
    mouse_.words = false;
    MoveCaret(offset, e->modifiers() & Qt::ShiftModifier);
    e->accept();
    return;
  }
  // While something is selected, a right press leaves it alone, so that Cut, Copy and Delete in
  // the menu still have it to work on.
  if (e->button() == Qt::RightButton && !HasSelection()) {
    // A right click outside a selection moves the caret, as other boxes do.
    MoveCaret(OffsetAt(e->position().toPoint()), false);
  }
  QAbstractScrollArea::mousePressEvent(e);
}

// Qt sends this event in place of the second press, so the drag state is set here as well. The
// word found is kept as the anchor from which mouseMoveEvent extends by words.
void TMemo::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(e);
  const auto word = WordAt(OffsetAt(e->position().toPoint()));
  mouse_.word_anchor = word;
  mouse_.selecting = true;
  mouse_.words = true;
  // Moves only the anchor, to the word's start; the extending move after it takes the caret to the
  // word's end.
  sel_.Select(word.first, caret());
  MoveCaret(word.second, true);
}

void TMemo::mouseMoveEvent(QMouseEvent* e) {
  if (!mouse_.selecting || !(e->buttons() & Qt::LeftButton))
    return QAbstractScrollArea::mouseMoveEvent(e);
  const QPoint at = e->position().toPoint();
  std::size_t offset = OffsetAt(at);
  if (mouse_.words) {
    const auto word = WordAt(offset);
    // The word first clicked stays selected whole on either side, so the anchor changes ends. With
    // 10 to 15 clicked, a pointer at 4 in a word 3 to 7 selects from 15 back to 3; one at 22 in a
    // word 20 to 26 selects from 10 to 26.
    if (offset < mouse_.word_anchor.first) {
      sel_.Select(mouse_.word_anchor.second, caret());
      offset = word.first;
    } else {
      sel_.Select(mouse_.word_anchor.first, caret());
      offset = std::max(word.second, mouse_.word_anchor.second);
    }
  }
  // Past the text's edge the timer takes over, since a pointer that rests there sends no more
  // moves; timerEvent then scrolls and selects. A running timer is not started again, as each move
  // would put off its next tick.
  if (viewport()->rect().contains(at) && at.x() >= kTextLeft) {
    mouse_.drag_scroll.stop();
  } else if (!mouse_.drag_scroll.isActive()) {
    mouse_.drag_scroll.start(50, this);
  }
  if (offset != caret()) MoveCaret(offset, true);
}

void TMemo::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && mouse_.selecting) {
    mouse_.selecting = false;
    mouse_.drag_scroll.stop();
    // Filled once, when the drag ends, and only on platforms that have a selection clipboard, such
    // as X11.
    if (HasSelection() && QApplication::clipboard()->supportsSelection()) {
      const auto [from, to] = sel_.Range();
      QApplication::clipboard()->setMimeData(MimeOf(from, to), QClipboard::Selection);
    }
    return;
  }
  // Inserts where the pointer is, not at the caret. The clipboard may hold no data, and the click
  // is then used up without an edit.
  if (e->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
    if (const QMimeData* mime = QApplication::clipboard()->mimeData(QClipboard::Selection)) {
      InsertAt(OffsetAt(e->position().toPoint()), *mime);
    }
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

// --- the context menu

QMenu* TMemo::CreateContextMenu() {
  auto* menu = new QMenu(this);
  // The labels are looked up in the context of Qt's own text boxes, so that Qt's translations
  // serve here too.
  auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
    QAction* action = menu->addAction(QCoreApplication::translate("QWidgetTextControl", text));
    action->setShortcut(key);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  const bool has_selection = HasSelection();
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  add("&Undo", QKeySequence::Undo, CanUndo(), [this] { Undo(); });
  add("&Redo", QKeySequence::Redo, CanRedo(), [this] { Redo(); });
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, has_selection, [this] { Cut(); });
  add("&Copy", QKeySequence::Copy, has_selection, [this] { Copy(); });
  add("&Paste", QKeySequence::Paste, clip != nullptr && clip->hasText(), [this] { Paste(); });
  QAction* remove = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"));
  remove->setEnabled(has_selection);
  connect(remove, &QAction::triggered, this, [this] { DeleteSelection(); });
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, !store().empty(), [this] { selectAll(); });
  // Find, replace and go to line open the box's bar.
  menu->addSeparator();
  for (const auto& [text, key, slot] :
       {std::tuple{QStringLiteral("查找…"), Qt::CTRL | Qt::Key_F, &TMemo::ShowFind},
        std::tuple{QStringLiteral("替换…"), Qt::CTRL | Qt::Key_H, &TMemo::ShowReplace},
        std::tuple{QStringLiteral("转到行…"), Qt::CTRL | Qt::Key_G, &TMemo::ShowGoToLine}}) {
    QAction* action = menu->addAction(text);
    action->setShortcut(QKeySequence(key));
    connect(action, &QAction::triggered, this, slot);
  }
  // What others add after find: the window's commands.
  AddOthersEntries(menu, MenuPlace::kAfterFind);
  // The status line at the box's bottom, shown or hidden for good.
  menu->addSeparator();
  QAction* status = menu->addAction(QStringLiteral("状态栏"));
  status->setCheckable(true);
  // Set before the signal is connected, so that building the menu does not count as a toggle and
  // save the setting.
  status->setChecked(status_->RowShown());
  connect(status, &QAction::toggled, this, [this](bool shown) {
    status_->SetRowShown(shown);
    SaveStatusLineShown(shown);
  });
  // The encoding the text is read in: read again from its bytes as they
  // would have been loaded in it.
  menu->addSeparator();
  // The group is exclusive: checking one encoding unchecks the other.
  auto* encodings = new QActionGroup(menu);
  for (const auto& [cp, text] : {std::pair{CodePage::kGbk936, QStringLiteral("按 GBK 显示")},
                                 std::pair{CodePage::kUtf8, QStringLiteral("按 UTF-8 显示")}}) {
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(model_.code_page() == cp);
    encodings->addAction(action);
    // Uses triggered, not toggled, so that the action which the group unchecks does not switch the
    // code page as well. The code page is copied into the lambda because the loop's variable is
    // gone when the action fires.
    connect(action, &QAction::triggered, this, [this, cp = cp] { SwitchCodePage(cp); });
  }
  AddOthersEntries(menu, MenuPlace::kEnd);
  return menu;
}

// The function is kept, not called: it runs anew for each menu built, in the order of the calls
// made here.
void TMemo::AddMenuEntries(MenuPlace place, QObject* owner, std::function<void(QMenu*)> add) {
  outside_.menu.push_back(OutsideParts::MenuEntries{place, owner, std::move(add)});
}

void TMemo::AddOthersEntries(QMenu* menu, MenuPlace place) {
  for (const OutsideParts::MenuEntries& entries : outside_.menu) {
    // Entries whose owner has been destroyed are passed over, since their function may still refer
    // to it.
    if (entries.place != place || entries.owner.isNull()) continue;
    menu->addSeparator();
    entries.add(menu);
  }
}

void TMemo::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = CreateContextMenu();
  // popup() returns while the menu is still open, so the menu cannot be deleted here; it deletes
  // itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

}  // namespace kvt7::ui
