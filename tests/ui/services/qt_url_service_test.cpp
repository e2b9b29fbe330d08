// The real web-address service: the address it hands to the desktop's handler
// (the default browser), caught here by a handler of the test's own for the
// web schemes.
#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <vector>

#include "ui/services/qt_services.h"

using namespace kvt7::ui;

class QtUrlServiceTest : public QObject {
  Q_OBJECT
 public slots:
  // Called by QDesktopServices in place of the browser.
  void Receive(const QUrl& url) { received_.push_back(url); }

 private slots:
  void init() {
    received_.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Receive");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Receive");
  }
  void cleanup() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }

  void handsTheBrowserTheExactAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("handed");  // as the browser receives it, fully encoded
    QTest::newRow("the window's link")
        << QStringLiteral(KVT7_WEB_ADDRESS) << QStringLiteral("http://" KVT7_WEB_ADDRESS);
    QTest::newRow("bare host") << QStringLiteral("www.example.com")
                               << QStringLiteral("http://www.example.com");
    QTest::newRow("path, query and space")
        << QStringLiteral("www.example.com/a b/c.html?x=1&y=2")
        << QStringLiteral("http://www.example.com/a%20b/c.html?x=1&y=2");
    QTest::newRow("https kept") << QStringLiteral("https://example.com/x#part")
                                << QStringLiteral("https://example.com/x#part");
    QTest::newRow("Chinese path") << QStringLiteral("example.com/加工")
                                  << QStringLiteral("http://example.com/%E5%8A%A0%E5%B7%A5");
  }
  void handsTheBrowserTheExactAddress() {
    QFETCH(QString, address);
    QFETCH(QString, handed);
    QtUrlService service;
    QVERIFY(service.Open(address));
    QCOMPARE(received_.size(), std::size_t{1});
    QCOMPARE(QString::fromLatin1(received_[0].toEncoded()), handed);
  }

  void nothingIsHandedForNoAddress() {
    QtUrlService service;
    QVERIFY(!service.Open(QString()));
    QVERIFY(received_.empty());
  }

 private:
  std::vector<QUrl> received_;
};

QTEST_MAIN(QtUrlServiceTest)
#include "qt_url_service_test.moc"
