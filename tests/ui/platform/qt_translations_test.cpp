// Qt's own texts in the window's language: which translation is loaded for a
// system language, and the buttons of the real file dialog and message box.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>

#include "testing/test_support.h"
#include "ui/services/qt_services.h"
#include "ui/platform/qt_translations.h"

using namespace kvt7::ui;

namespace {

// The texts of a dialog's buttons, without their shortcut marks.
QStringList ButtonTexts(QWidget& dialog) {
  QStringList texts;
  for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->isVisible()) texts << button->text().remove(u'&');
  }
  texts.sort();
  return texts;
}

// Runs `inspect` on the modal dialog once it shows, then closes it.
void WhenShown(const std::function<void(QWidget&)>& inspect) {
  QTimer::singleShot(0, [inspect] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) QFAIL("no dialog is showing");
    inspect(*dialog);
    if (dialog->isVisible()) QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
  });
}

}  // namespace

class QtTranslationsTest : public QObject {
  Q_OBJECT
 private slots:
  // The system's language when Qt has it, Chinese when it has none.
  void LanguageOfTheSystemOrChinese_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file");
    QTest::newRow("C") << "C"
                       << "qtbase_zh_CN.qm";
    QTest::newRow("zh_CN") << "zh_CN"
                           << "qtbase_zh_CN.qm";
    QTest::newRow("zh_TW") << "zh_TW"
                           << "qtbase_zh_TW.qm";
    QTest::newRow("de_DE") << "de_DE"
                           << "qtbase_de.qm";
    QTest::newRow("fr_CA") << "fr_CA"
                           << "qtbase_fr.qm";
    QTest::newRow("no Qt translation") << "yo_NG"
                                       << "qtbase_zh_CN.qm";
  }
  void LanguageOfTheSystemOrChinese() {
    QFETCH(QString, locale);
    QFETCH(QString, file);
    // A program that carries Qt's texts in its resources (the Windows build)
    // carries only the Chinese ones; the system's folder must have them all.
    const QString folder = QtTranslationsFolder();
    if (folder.startsWith(u':') && !QFileInfo::exists(folder + u'/' + file)) {
      QSKIP(qPrintable(QStringLiteral("%1 is not in %2").arg(file, folder)));
    }
    QTranslator translator;
    const QString loaded = InstallQtTranslations(translator, QLocale(locale));
    QCOMPARE(QFileInfo(loaded).fileName(), file);
    QCoreApplication::removeTranslator(&translator);
  }

  // Without the translation files nothing is installed and nothing fails.
  void MissingFilesLeaveQtsTexts() {
    kvt7::testing::TempDir empty;
    QTranslator translator;
    QCOMPARE(InstallQtTranslations(translator, QLocale(QStringLiteral("zh_CN")),
                                   QString::fromStdString(empty.path().string())),
             QString());
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  }

  // With the program's default (a system language without a Qt translation),
  // the dialogs a user meets speak Chinese.
  void FileDialogAndMessageBoxAreChinese() {
    QTranslator translator;
    QVERIFY(!InstallQtTranslations(translator, QLocale(QLocale::C)).isEmpty());
    QWidget owner;
    owner.show();
    QApplication::setActiveWindow(&owner);
    QtFileDialogService dialogs;
    for (const auto kind : {FileDialogRequest::Kind::kOpen, FileDialogRequest::Kind::kSave}) {
      QStringList buttons;
      QString look_in;
      WhenShown([&](QWidget& dialog) {
        buttons = ButtonTexts(dialog);
        if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))) {
          look_in = label->text();
        }
      });
      FileDialogRequest request;
      request.kind = kind;
      (void)dialogs.Execute(&owner, request);
      const QString accept = kind == FileDialogRequest::Kind::kOpen ? QStringLiteral("打开(O)")
                                                                    : QStringLiteral("保存(S)");
      QStringList expected{QStringLiteral("取消"), accept};
      expected.sort();
      QCOMPARE(buttons, expected);
      QCOMPARE(look_in, QStringLiteral("查找范围："));
    }

    QStringList box_buttons;
    WhenShown([&](QWidget& box) { box_buttons = ButtonTexts(box); });
    QtMessageBoxService message_box;
    (void)message_box.Show(&owner, QStringLiteral("文件处理完成！"), QStringLiteral("提示"), kMbOk);
    QCOMPARE(box_buttons, QStringList{QStringLiteral("确定")});
    QCoreApplication::removeTranslator(&translator);
  }
};

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
