// A window that drags the files named on its command line as a file manager
// does (text/uri-list), when the mouse is pressed on it: the source of the
// window's end-to-end drop tests. When the drag has ended it prints "drag
// ended: copied" (the target took the drop and said it was done with it) or
// "drag ended: refused".
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource final : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("drag source"));
    resize(120, 80);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* files = new QMimeData;
    files->setUrls(urls_);
    drag->setMimeData(files);
    const bool copied = drag->exec(Qt::CopyAction) == Qt::CopyAction;
    std::printf("drag ended: %s\n", copied ? "copied" : "refused");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (const QString& name : QApplication::arguments().mid(1)) urls << QUrl::fromLocalFile(name);
  DragSource source(urls);
  source.move(0, 0);
  source.show();
  return QApplication::exec();
}
