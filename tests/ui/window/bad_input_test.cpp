// Bad input through the real window with scripted dialogs: the user opens a
// bad file with Open or exports to a bad target with Export. Every row must
// end with a message a user understands and lose nothing: the text box keeps
// its text (or takes the whole file), the target keeps its bytes or stays
// absent, the file opened is untouched, and no temporary file is left.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "testing/window_fixture.h"

using namespace kvt7;
using namespace kvt7::ui;
using kvt7::testing::Escaped;
using kvt7::testing::ReadFile;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;
using kvt7::ui::testing::Click;
using kvt7::ui::testing::kExported;
using kvt7::ui::testing::kMissing;
using kvt7::ui::testing::Window;

namespace {

// The text the box holds before each row.
const std::string kBefore = "G0 X0 Y0\r\n(\xB5\xB6\xBE\xDF)\r\nM30\r\n";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Runs as the user nobody while it lives, when the tests run as root (whom
// permissions do not stop). `ok()` is false when the switch failed.
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() {
    if (::geteuid() != 0) return;
    switched_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    failed_ = !switched_;
  }
  ~AsOrdinaryUser() {
    if (switched_ || failed_) {
      if (::seteuid(0) != 0 || ::setegid(0) != 0) qFatal("cannot become root again");
    }
  }
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
  bool ok() const { return !failed_; }

 private:
  bool switched_ = false;
  bool failed_ = false;
};

// The names in a folder, to prove that no temporary file stayed behind.
std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A regular file's bytes, or nothing when there is no such file.
std::optional<std::string> FileBytes(const std::string& name) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) return std::nullopt;
  return ReadFile(name);
}

enum class Outcome {
  kErrorBox,  // the error box with the message; the text box unchanged
  kNotice,    // the notice that the file does not exist; the text box unchanged
  kLoaded,    // no box; the text box holds `loaded`
};

struct OpenRow {
  const char* name;
  // Makes the input in the folder and returns the name the user chooses.
  std::function<std::string(const TempDir&)> make;
  Outcome outcome;
  // The error box's text, made from the chosen name.
  std::function<QString(const QString&)> message = nullptr;
  std::string loaded = {};  // kLoaded: the text the box then holds
  bool as_ordinary_user = false;
};

std::string Made(const TempDir& dir, const char* name, const std::string& bytes) {
  WriteFile(dir.File(name), bytes);
  return dir.File(name);
}

QString CannotOpen(const QString& name, const char* reason) {
  return QStringLiteral("Cannot open file \"%1\". %2.").arg(name, QString::fromUtf8(reason));
}

const std::vector<OpenRow>& OpenRows() {
  static const std::vector<OpenRow> rows = {
      {.name = "missing file",
       .make = [](const TempDir& d) { return d.File("missing.nc"); },
       .outcome = Outcome::kNotice},
      {.name = "a folder",
       .make =
           [](const TempDir& d) {
             std::filesystem::create_directory(d.File("folder.nc"));
             return d.File("folder.nc");
           },
       .outcome = Outcome::kErrorBox,
       .message = [](const QString& n) { return CannotOpen(n, "Is a directory"); }},
      {.name = "a file taken for a folder",
       .make = [](const TempDir& d) { return Made(d, "a.nc", "G0\r\n") + "/b.nc"; },
       .outcome = Outcome::kErrorBox,
       .message = [](const QString& n) { return CannotOpen(n, "Not a directory"); }},
      {.name = "a missing folder on the way",
       .make = [](const TempDir& d) { return d.File("no/such/a.nc"); },
       .outcome = Outcome::kNotice},
      {.name = "a FIFO",
       .make =
           [](const TempDir& d) {
             if (::mkfifo(d.File("fifo.nc").c_str(), 0644) != 0) qFatal("mkfifo failed");
             return d.File("fifo.nc");
           },
       .outcome = Outcome::kErrorBox,
       .message = [](const QString& n) { return CannotOpen(n, "Not a regular file"); }},
      {.name = "a character device",
       .make = [](const TempDir&) { return std::string("/dev/zero"); },
       .outcome = Outcome::kErrorBox,
       .message = [](const QString& n) { return CannotOpen(n, "Not a regular file"); }},
      {.name = "NUL byte at the start",
       .make = [](const TempDir& d) { return Made(d, "a.nc", std::string("\0G0\r\n", 5)); },
       .outcome = Outcome::kErrorBox,
       .message =
           [](const QString& n) {
             return CannotOpen(n, "It holds a NUL byte at offset 0 and is not a text file");
           }},
      {.name = "NUL byte in the middle",
       .make =
           [](const TempDir& d) {
             return Made(d, "a.nc", std::string("G0\r\n(\xB5\0)\r\nM30\r\n", 14));
           },
       .outcome = Outcome::kErrorBox,
       .message =
           [](const QString& n) {
             return CannotOpen(n, "It holds a NUL byte at offset 6 and is not a text file");
           }},
      {.name = "NUL byte at the end",
       .make = [](const TempDir& d) { return Made(d, "a.nc", std::string("G0\r\nM30\0", 8)); },
       .outcome = Outcome::kErrorBox,
       .message =
           [](const QString& n) {
             return CannotOpen(n, "It holds a NUL byte at offset 7 and is not a text file");
           }},
      {.name = "0-byte file",
       .make = [](const TempDir& d) { return Made(d, "empty.nc", ""); },
       .outcome = Outcome::kLoaded,
       .loaded = ""},
      {.name = "one 64 MiB line without a break",
       .make = [](const TempDir& d) { return Made(d, "long.nc", kvt7::testing::OneLongLine()); },
       .outcome = Outcome::kLoaded,
       .loaded = kvt7::testing::OneLongLine()},
      {.name = "invalid GBK and a lone lead byte at the end",
       .make =
           [](const TempDir& d) {
             return Made(d, "bad.nc", "G0 (\x81\x7F\xFF\x80\xA1)\r\n(\xB5\xB6\xBE)\r\nM30 \xB5");
           },
       .outcome = Outcome::kLoaded,
       .loaded = "G0 (\x81\x7F\xFF\x80\xA1)\r\n(\xB5\xB6\xBE)\r\nM30 \xB5"},
      {.name = "lead bytes before breaks",
       // A lead byte keeps the byte after it, even a CR or an LF; the LF
       // after such a CR then makes a break of its own.
       .make = [](const TempDir& d) { return Made(d, "lead.nc", "(\xB5\r\nG0 (\xB6\nM30"); },
       .outcome = Outcome::kLoaded,
       .loaded = "(\xB5\r\r\nG0 (\xB6\nM30"},
      {.name = "file that is not readable",
       .make =
           [](const TempDir& d) {
             const std::string name = Made(d, "secret.nc", "G0\r\n");
             std::filesystem::permissions(name, std::filesystem::perms::none);
             return name;
           },
       .outcome = Outcome::kErrorBox,
       .message = [](const QString& n) { return CannotOpen(n, "Permission denied"); },
       .as_ordinary_user = true},
      {.name = "input over the capacity",
       .make =
           [](const TempDir& d) {
             // Sparse: it takes no room on the disk.
             const std::string name = Made(d, "huge.nc", "G0\r\n");
             std::filesystem::resize_file(name, TMemo::kCapacity + 1);
             return name;
           },
       .outcome = Outcome::kErrorBox,
       .message = [](const QString&) { return QStringLiteral("Text exceeds memo capacity."); }},
  };
  return rows;
}

struct ExportRow {
  const char* name;
  // Makes the target (or not) and returns the name the user chooses.
  std::function<std::string(const TempDir&)> make;
  std::function<QString(const QString&)> message;
  bool as_ordinary_user = false;
};

QString CannotCreate(const QString& name, const char* reason) {
  return QStringLiteral("Cannot create file \"%1\". %2.").arg(name, QString::fromUtf8(reason));
}

const std::vector<ExportRow>& ExportRows() {
  static const std::vector<ExportRow> rows = {
      {.name = "read-only target",
       .make =
           [](const TempDir& d) {
             const std::string name = Made(d, "old.nc", "old bytes\r\n");
             std::filesystem::permissions(name, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
             return name;
           },
       .message = [](const QString& n) { return CannotCreate(n, "Permission denied"); },
       .as_ordinary_user = true},
      {.name = "target in a read-only folder",
       .make =
           [](const TempDir& d) {
             std::filesystem::create_directory(d.File("locked"));
             std::filesystem::permissions(
                 d.File("locked"),
                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                     std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
             return d.File("locked/new.nc");
           },
       .message = [](const QString& n) { return CannotCreate(n, "Permission denied"); },
       .as_ordinary_user = true},
      {.name = "target in a missing folder",
       .make = [](const TempDir& d) { return d.File("no/such/out.nc"); },
       .message = [](const QString& n) { return CannotCreate(n, "No such file or directory"); }},
      {.name = "a folder as target",
       .make =
           [](const TempDir& d) {
             std::filesystem::create_directory(d.File("folder.nc"));
             return d.File("folder.nc");
           },
       .message = [](const QString& n) { return CannotCreate(n, "Is a directory"); }},
      {.name = "a full disk",
       .make = [](const TempDir&) { return std::string("/dev/full"); },
       .message = [](const QString&) { return QStringLiteral("Stream write error."); }},
  };
  return rows;
}

// A window whose text box holds kBefore, loaded from a file as a user would.
void LoadBefore(Window& w, const TempDir& dir) {
  WriteFile(dir.File("before.nc"), kBefore);
  w.fake.Confirm(Q(dir.File("before.nc")));
  Click(w.form->Button1);
  QCOMPARE(w.Bytes(), kBefore);
  QVERIFY(w.fake.boxes.empty());
}

}  // namespace

class BadInputTest : public QObject {
  Q_OBJECT
 private slots:
  void open_data();
  void open();
  void exportTo_data();
  void exportTo();
};

void BadInputTest::open_data() {
  QTest::addColumn<int>("row");
  for (std::size_t i = 0; i < OpenRows().size(); ++i) {
    QTest::newRow(OpenRows()[i].name) << static_cast<int>(i);
  }
}

void BadInputTest::open() {
  QFETCH(int, row);
  const OpenRow& r = OpenRows()[static_cast<std::size_t>(row)];
  TempDir dir;
  // Let the user nobody into the folder, so that only the file's own
  // permissions stop it.
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);
  Window w;
  LoadBefore(w, dir);
  const std::string name = r.make(dir);
  std::optional<std::string> original;
  if (!r.as_ordinary_user) original = FileBytes(name);
  const std::vector<std::string> listing = Listing(dir.path());

  w.fake.Confirm(Q(name));
  {
    AsOrdinaryUser user;
    if (r.as_ordinary_user && !user.ok())
      QSKIP("cannot switch to the user nobody to test permissions");
    Click(w.form->Button1);
  }

  switch (r.outcome) {
    case Outcome::kErrorBox:
      QCOMPARE(w.fake.boxes.size(), std::size_t{1});
      QCOMPARE(w.fake.boxes[0].text, r.message(Q(name)));
      QCOMPARE(w.fake.boxes[0].caption, w.application.Title());
      QCOMPARE(w.fake.boxes[0].flags, kMbOk | kMbIconError);
      QCOMPARE(Escaped(w.Bytes()), Escaped(kBefore));
      break;
    case Outcome::kNotice:
      QCOMPARE(w.fake.boxes.size(), std::size_t{1});
      QCOMPARE(w.fake.boxes[0].text, kMissing);
      QCOMPARE(w.fake.boxes[0].caption, kvt7::ui::testing::kNotice);
      QCOMPARE(Escaped(w.Bytes()), Escaped(kBefore));
      break;
    case Outcome::kLoaded: {
      QVERIFY(w.fake.boxes.empty());
      const std::string loaded = w.Bytes();
      QCOMPARE(loaded.size(), r.loaded.size());
      QVERIFY2(loaded == r.loaded, Escaped(loaded.substr(0, 200)).c_str());
      // And it goes out again whole.
      w.fake.Confirm(Q(dir.File("exported.nc")));
      Click(w.form->Button3);
      QCOMPARE(w.fake.boxes.size(), std::size_t{1});
      QCOMPARE(w.fake.boxes[0].text, kExported);
      QVERIFY(ReadFile(dir.File("exported.nc")) == r.loaded);
      std::filesystem::remove(dir.File("exported.nc"));
      break;
    }
  }
  if (original) QVERIFY(FileBytes(name) == original);
  QCOMPARE(Listing(dir.path()), listing);
}

void BadInputTest::exportTo_data() {
  QTest::addColumn<int>("row");
  for (std::size_t i = 0; i < ExportRows().size(); ++i) {
    QTest::newRow(ExportRows()[i].name) << static_cast<int>(i);
  }
}

void BadInputTest::exportTo() {
  QFETCH(int, row);
  const ExportRow& r = ExportRows()[static_cast<std::size_t>(row)];
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::others_all,
                               std::filesystem::perm_options::add);
  Window w;
  LoadBefore(w, dir);
  const std::string target = r.make(dir);
  const std::optional<std::string> original = FileBytes(target);
  const std::vector<std::string> listing = Listing(dir.path());
  const std::filesystem::path target_folder = std::filesystem::path(target).parent_path();
  const std::vector<std::string> target_listing = Listing(target_folder);

  w.fake.Confirm(Q(target));
  {
    AsOrdinaryUser user;
    if (r.as_ordinary_user && !user.ok())
      QSKIP("cannot switch to the user nobody to test permissions");
    Click(w.form->Button3);
  }

  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, r.message(Q(target)));
  QCOMPARE(w.fake.boxes[0].caption, w.application.Title());
  QCOMPARE(w.fake.boxes[0].flags, kMbOk | kMbIconError);
  QCOMPARE(Escaped(w.Bytes()), Escaped(kBefore));
  QVERIFY(FileBytes(target) == original);  // unchanged, or still absent
  QCOMPARE(Listing(dir.path()), listing);
  if (target.starts_with(dir.path().string())) QCOMPARE(Listing(target_folder), target_listing);
  QVERIFY(ReadFile(dir.File("before.nc")) == kBefore);
}

QTEST_MAIN(BadInputTest)
#include "bad_input_test.moc"
