// The window's Export over a target that no new file can replace and keep
// what it has: one with a second name, another user's file, and a program in
// a folder that takes no new file on a disk of 1 MiB. The export rewrites it
// in place, so that it keeps its names, owner and group; on a disk without
// room for the new program it fails with the system's reason before the
// first old byte changes.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "testing/test_support.h"
#include "testing/window_fixture.h"

using namespace kvt7;
using namespace kvt7::ui;
using kvt7::testing::ReadFile;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;
using kvt7::ui::testing::Click;
using kvt7::ui::testing::kExported;
using kvt7::ui::testing::Window;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The user nobody while it lives (from root), whatever ends the row.
class AsNobody {
 public:
  explicit AsNobody(bool wanted)
      : switched_(wanted && ::setegid(kNogroup) == 0 && ::seteuid(kNobody) == 0) {}
  ~AsNobody() {
    if (switched_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) qFatal("cannot become root again");
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
  bool switched() const { return switched_; }

 private:
  bool switched_;
};

// A tmpfs of 1 MiB mounted on `folder` while it lives.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder)
      : folder_(folder),
        mounted_(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0) {}
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_;
};

// A part program of `size` bytes with CR LF breaks, which the box keeps as
// they are.
std::string Program(std::size_t size, int variant) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "G1 X" + std::to_string(line % 991) + " Y" + std::to_string(variant) + "\r\n";
  }
  return text;
}

struct Row {
  const char* name;
  std::size_t old_size, new_size;
  // Makes the target (as root) in `folder`; false when the system cannot.
  std::function<bool(const std::string& folder, const std::string& target)> make;
  bool small_disk = false;  // the folder is a tmpfs of 1 MiB
  bool as_nobody = false;   // the export runs as the user nobody
  const char* reason = "";  // the failure's reason; "" for success
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"a second name", 600000, 2000000,
       [](const std::string& folder, const std::string& target) {
         return ::link(target.c_str(), (folder + "/other.nc").c_str()) == 0;
       }},
      {"another user's file", 600000, 300000,
       [](const std::string&, const std::string& target) {
         return ::chmod(target.c_str(), 0606) == 0;  // root's, written by nobody
       },
       false, true},
      {"a folder that takes no new file, a full disk", 600000, 2000000,
       [](const std::string&, const std::string& target) {
         return ::chown(target.c_str(), kNobody, kNogroup) == 0;
       },
       true, true, "No space left on device"},
      {"a folder that takes no new file, room on the disk", 600000, 800000,
       [](const std::string&, const std::string& target) {
         return ::chown(target.c_str(), kNobody, kNogroup) == 0;
       },
       true, true},
  };
  return rows;
}

}  // namespace

class ExportInPlaceTest : public QObject {
  Q_OBJECT

 private slots:
  void exportOver_data();
  void exportOver();
};

void ExportInPlaceTest::exportOver_data() {
  QTest::addColumn<int>("row");
  for (std::size_t i = 0; i < Rows().size(); ++i) {
    QTest::newRow(Rows()[i].name) << static_cast<int>(i);
  }
}

void ExportInPlaceTest::exportOver() {
  QFETCH(int, row);
  const Row& r = Rows()[static_cast<std::size_t>(row)];
  if (::geteuid() != 0) QSKIP("the rows give files to other users and mount a disk: run as root");
  TempDir dir;
  QCOMPARE(::chmod(dir.Name().c_str(), 0755), 0);
  const std::string folder = dir.File("folder");
  std::filesystem::create_directory(folder);
  // Everyone may write the folder (without the sticky bit), but the disk's.
  QCOMPARE(::chmod(folder.c_str(), 0777), 0);
  std::optional<SmallDisk> disk;
  if (r.small_disk && !disk.emplace(folder).mounted()) QSKIP("cannot mount a tmpfs");
  const std::string target = folder + "/part.nc";
  const std::string old_bytes = Program(r.old_size, 1);
  WriteFile(target, old_bytes);
  QVERIFY(r.make(folder, target));
  struct stat before {};
  QCOMPARE(::stat(target.c_str(), &before), 0);

  Window w;
  const std::string new_bytes = Program(r.new_size, 2);
  WriteFile(dir.File("program.nc"), new_bytes);
  w.fake.Confirm(Q(dir.File("program.nc")));
  Click(w.form->Button1);
  QVERIFY(w.Bytes() == new_bytes);
  w.fake.Confirm(Q(target));
  {
    const AsNobody user(r.as_nobody);
    QVERIFY(user.switched() == r.as_nobody);
    Click(w.form->Button3);
  }

  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  const bool fails = *r.reason != '\0';
  QCOMPARE(w.fake.boxes[0].text, fails ? QStringLiteral("Cannot create file \"%1\". %2.")
                                             .arg(Q(target), QString::fromUtf8(r.reason))
                                       : kExported);
  QVERIFY2(ReadFile(target) == (fails ? old_bytes : new_bytes),
           qPrintable(QStringLiteral("the target holds %1 bytes").arg(ReadFile(target).size())));
  // The same file: its names, owner, group and mode as they were.
  struct stat after {};
  QCOMPARE(::stat(target.c_str(), &after), 0);
  QCOMPARE(after.st_ino, before.st_ino);
  QCOMPARE(after.st_nlink, before.st_nlink);
  QCOMPARE(after.st_uid, before.st_uid);
  QCOMPARE(after.st_gid, before.st_gid);
  QCOMPARE(after.st_mode, before.st_mode);
  if (before.st_nlink > 1) QVERIFY(ReadFile(folder + "/other.nc") == ReadFile(target));
}

QTEST_MAIN(ExportInPlaceTest)
#include "export_in_place_test.moc"
