// Building the window from its design.
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPalette>

#include "core/text/number_text.h"
#include "ui/window/design.h"
#include "ui/window/form1.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/status_line.h"

namespace kvt7::ui {

TForm1* Form1 = nullptr;

namespace {

QFont WindowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(design::kWindowFontPixels);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont LinkFont(int pixels) {
  QFont font(QStringLiteral("Benguiat Bk BT"));
  font.setPixelSize(pixels);
  font.setBold(true);
  font.setStyleHint(QFont::Serif);
  return font;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1StringView(name));
  return widget;
}

}  // namespace

TForm1::TForm1(TApplication& application) : application_(application) {
  CreateControls();
  ApplyDesignValues();
  SetTabOrder();
  ConnectEvents();
  ConnectFileParts();
  ConnectPreview();
  ScaleToTextHeight();
  setAcceptDrops(true);  // files dropped on the window are opened
  Memo1->setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  // In the design's order, which is also the order in which the labels paint:
  // Label6 is drawn over Label5.
  Label5 = Named(new TLabel(this), "Label5");
  Label6 = Named(new TLabel(this), "Label6");
  Label1 = Named(new TLabel(this), "Label1");
  Label2 = Named(new TLabel(this), "Label2");
  Label3 = Named(new TLabel(this), "Label3");
  Memo1 = Named(new TMemo(this), "Memo1");
  Gcode1 = new GcodeView(Memo1);
  Button1 = Named(new TButton(this), "Button1");
  Button2 = Named(new TButton(this), "Button2");
  Button3 = Named(new TButton(this), "Button3");
  ComboBox1 = Named(new TComboBox(this), "ComboBox1");
  ComboBox2 = Named(new TComboBox(this), "ComboBox2");
  Edit1 = Named(new TEdit(this), "Edit1");
  Edit2 = Named(new TEdit(this), "Edit2");
  OpenDialog1 = std::make_unique<TOpenDialog>(application_.services().file_dialog);
  SaveDialog1 = std::make_unique<TSaveDialog>(application_.services().file_dialog);
}

void TForm1::ApplyDesignValues() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(design::Caption());
  setWindowIcon(QIcon(QStringLiteral(":/kvt7step.png")));
  setFont(WindowFont());
  SetClientSize(design::kClientWidth, design::kClientHeight);

  const QString address = QStringLiteral(KVT7_WEB_ADDRESS);
  Label5->setFont(LinkFont(design::kLinkFontPixels));
  Label5->setText(address);
  SetTextColour(Label5, palette().color(QPalette::WindowText));
  Label6->setFont(LinkFont(design::kLinkFontPixels));
  Label6->setText(address);
  SetTextColour(Label6, QColor(192, 192, 192));
  Label6->setAutoFillBackground(false);
  Label6->setCursor(Qt::PointingHandCursor);
  Label1->setText(QStringLiteral("从第几行开始："));
  Label2->setText(QStringLiteral("延时："));
  Label3->setText(QStringLiteral("毫秒"));

  // The design's texts become 8-bit text of the code page.
  Memo1->Lines().SetText(GbkCodec::Instance().Encode(design::HintLine()) + "\r\n");
  Memo1->ClearUndoHistory();         // the starting text is not an edit to undo
  Memo1->StatusLine()->MarkSaved();  // nor a change
  Button1->setText(QStringLiteral("打开文件"));
  Button2->setText(QStringLiteral("处理文件"));
  Button3->setText(QStringLiteral("导出文件"));
  for (int port = 1; port <= 16; ++port) {
    ComboBox1->addItem(QStringLiteral("输入端口") + QString::number(port));
  }
  ComboBox1->SetItemIndex(0);
  ComboBox2->addItem(QStringLiteral("常开"));
  ComboBox2->addItem(QStringLiteral("常闭"));
  ComboBox2->SetItemIndex(0);
  Edit1->setText(QStringLiteral("1"));
  Edit2->setText(QStringLiteral("500"));

  // A button that has the focus is clicked by Enter as well as by Space.
  for (TButton* button : {Button1, Button2, Button3}) {
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(true);
  }

  const QString filters = QStringLiteral("TAP|%1|NC|%2|UG NCFile|%3|Txt|*.Txt|All File|*.*");
  OpenDialog1->Filter =
      filters.arg(QStringLiteral("*.Tap"), QStringLiteral("*.Nc"), QStringLiteral("*.Ptp"));
  SaveDialog1->Filter =
      filters.arg(QStringLiteral("*.TAP"), QStringLiteral("*.NC"), QStringLiteral("*.PTP"));
  for (TFileDialog* dialog : {static_cast<TFileDialog*>(OpenDialog1.get()),
                              static_cast<TFileDialog*>(SaveDialog1.get())}) {
    dialog->DefaultExt = QStringLiteral("Tap");
    dialog->FileName = QStringLiteral("*.Tap");
    dialog->FilterIndex = 1;
    dialog->SetOwner(this);
  }
}

void TForm1::SetTabOrder() {
  QWidget::setTabOrder(Memo1, Button1);
  QWidget::setTabOrder(Button1, Button2);
  QWidget::setTabOrder(Button2, Button3);
  QWidget::setTabOrder(Button3, ComboBox1);
  QWidget::setTabOrder(ComboBox1, ComboBox2);
  QWidget::setTabOrder(ComboBox2, Edit1);
  QWidget::setTabOrder(Edit1, Edit2);
}

void TForm1::ConnectEvents() {
  const auto handler = [this](void (TForm1::*method)()) {
    return [this, method] { RunHandler(application_, [this, method] { (this->*method)(); }); };
  };
  connect(Button1, &QPushButton::clicked, this, handler(&TForm1::Button1Click));
  connect(Button2, &QPushButton::clicked, this, handler(&TForm1::Button2Click));
  connect(Button3, &QPushButton::clicked, this, handler(&TForm1::Button3Click));
  connect(Label6, &TLabel::Click, this, handler(&TForm1::Label6Click));
  connect(Edit1, &TEdit::Exit, this, handler(&TForm1::Edit1Exit));
  connect(Edit2, &TEdit::Exit, this, handler(&TForm1::Edit2Exit));
  // While the box's long work runs (an Open, Process or Export), the three
  // commands wait; the focus that a disabled button gives away comes back.
  // The window's own focus widget is the one kept, not the application's:
  // right after a modal dialog the window is not active again yet and the
  // application has none, yet disabling the button would move the window's
  // on to the port list.
  connect(&Memo1->Model(), &MemoModel::BusyChanged, this, [this](bool running) {
    if (running) focus_before_work_ = focusWidget();
    for (TButton* button : {Button1, Button2, Button3}) button->setEnabled(!running);
    if (!running && focus_before_work_ != nullptr && focus_before_work_->isEnabled()) {
      focus_before_work_->setFocus(Qt::OtherFocusReason);
    }
    // A close asked for while the work ran comes once it has ended.
    if (!running) ClosePendingLater();
  });
  // What the box tells the user (the step blocks removed) is a notice.
  connect(Memo1, &TMemo::Notice, this, [this](const QString& text) { ShowNotice(text); });
  connect(Gcode1, &GcodeView::Notice, this, [this](const QString& text) { ShowNotice(text); });
  // The box marks the lines that step blocks will follow as the start line
  // is typed.
  connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
    Gcode1->SetStepStartLine(ParseNumberText(GbkCodec::Instance().Encode(text), 1));
  });
}

void TForm1::ScaleToTextHeight() {
  // Where the window font's text height differs from the design's, every place
  // and the link labels' own font follow it.
  const int height = QFontMetrics(font()).height();
  struct Place {
    QWidget* control;
    QRect rect;
  } const places[] = {
      {Memo1, design::kMemo1},     {Button1, design::kButton1},     {Button2, design::kButton2},
      {Button3, design::kButton3}, {ComboBox1, design::kComboBox1}, {ComboBox2, design::kComboBox2},
      {Edit1, design::kEdit1},     {Edit2, design::kEdit2},         {Label1, design::kLabel1},
      {Label2, design::kLabel2},   {Label3, design::kLabel3},       {Label5, design::kLabel5},
      {Label6, design::kLabel6},
  };
  for (const Place& place : places) place.control->setGeometry(design::Scale(place.rect, height));
  if (height != design::kTextHeight) {
    SetClientSize(design::Scale(design::kClientWidth, height),
                  design::Scale(design::kClientHeight, height));
    Label5->setFont(LinkFont(design::Scale(design::kLinkFontPixels, height)));
    Label6->setFont(LinkFont(design::Scale(design::kLinkFontPixels, height)));
  }
  // Labels size themselves to their caption.
  for (TLabel* label : {Label1, Label2, Label3, Label5, Label6}) label->adjustSize();
}

void CreateForm1(TApplication& application, std::unique_ptr<TForm1>& owner) {
  try {
    owner = std::make_unique<TForm1>(application);
    Form1 = owner.get();
  } catch (...) {
    Form1 = nullptr;
    throw;
  }
  application.SetMainForm(Form1);
}

}  // namespace kvt7::ui
