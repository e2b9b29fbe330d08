// What a replaced file keeps: its mode, owner and group, access control list
// and other extended attributes, whether the window's save or the converter's
// output replaces it (its names: replace_names_test.cpp). Where no new file can take its place and
// keep all that, the window rewrites it in place, its room reserved first, and the converter
// refuses with a message that says why; a disk without room for the rewrite fails before the first
// old byte changes.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <array>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/files/errors.h"
#include "core/files/file_io.h"
#include "core/files/system_errors.h"
#include "testing/test_support.h"
#include "testing/whole_file.h"

namespace kvt7 {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A part program of `size` bytes whose lines differ.
std::string GcodeLike(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "G1 X" + std::to_string(line % 997) + " Y" + std::to_string(line) + "\r\n";
  }
  text.resize(size);
  return text;
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr const char* kAccessList = "system.posix_acl_access";

// Who saves: a user id, its group and its other groups.
struct User {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// Runs `body` in a child process as `user` and returns what it returns (a
// failure's message, or ""); nothing when the child cannot become that user.
std::optional<std::string> RunAs(const User& user, const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    if (user.uid != ::geteuid() && (::setgroups(user.groups.size(), user.groups.data()) != 0 ||
                                    ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)) {
      ::_exit(2);
    }
    const std::string said = body();
    if (::write(ends[1], said.data(), said.size()) != static_cast<ssize_t>(said.size())) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return said;
}

// The two callers of the writer: the window's save, which rewrites in place
// where it must (WorkingText and the text box's export), and the converter's
// output, which refuses there (cli/convert_file.cpp makes the same writer).
enum class Front { kWindow, kConverter };

std::string Save(Front front, const std::string& target, const std::string& bytes) {
  try {
    if (front == Front::kWindow) {
      kvt7::testing::WriteWholeFile(target, bytes);
    } else {
      SafeFileWriter writer(target, SafeFileWriter::NoTemporary::kFail);
      writer.Write(bytes);
      writer.Commit();
    }
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// An attribute's value, or nothing.
std::optional<std::string> Attribute(const std::string& file, const char* name) {
  char value[4096];
  const ssize_t n = ::getxattr(file.c_str(), name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// What a replacement must keep of a file.
struct Kept {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  nlink_t links = 0;
  std::optional<std::string> access_list, user_attribute;
  bool operator==(const Kept&) const = default;
};

Kept KeptOf(const std::string& file) {
  struct stat s {};
  EXPECT_EQ(::stat(file.c_str(), &s), 0);
  return {s.st_mode & 07777,           s.st_uid, s.st_gid, s.st_nlink, Attribute(file, kAccessList),
          Attribute(file, "user.kvt7")};
}

std::string Describe(const Kept& k) {
  char text[128];
  std::snprintf(text, sizeof text, "%04o %u:%u links %u", static_cast<unsigned>(k.mode), k.owner,
                k.group, static_cast<unsigned>(k.links));
  return std::string(text) + (k.access_list ? ", an access control list" : "") +
         (k.user_attribute ? ", user.kvt7=" + *k.user_attribute : "");
}

void PrintTo(const Kept& kept, std::ostream* out) { *out << Describe(kept); }

// A POSIX access control list as the kernel stores it: entries of tag,
// permissions and id, sorted by tag.
std::string AccessList(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string value;
  const auto put = [&value](std::uint32_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) value += static_cast<char>((number >> (8 * i)) & 0xFF);
  };
  put(2, 4);  // the format's version
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return value;
}
constexpr std::uint32_t kUserObj = 0x01, kNamedUser = 0x02, kGroupObj = 0x04, kMask = 0x10,
                        kOther = 0x20, kNoId = 0xFFFFFFFF;
// Read and write for the owner, read for the user nobody (the mask), nothing
// for the owning group and the others.
const std::string kOwnerAndNobody = AccessList({{kUserObj, 6, kNoId},
                                                {kNamedUser, 4, kNobody},
                                                {kGroupObj, 0, kNoId},
                                                {kMask, 4, kNoId},
                                                {kOther, 0, kNoId}});

bool Set(const std::string& file, const char* name, const std::string& value) {
  return ::setxattr(file.c_str(), name, value.data(), value.size(), 0) == 0;
}

void Own(const std::string& file, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
  ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

TEST(ReplacedFile, KeepsItsModeOwnerGroupAccessListAndAttributes) {
  if (!testing::IsRoot()) GTEST_SKIP() << "the cases give files to other users: run as root";
  const User root{0, 0, {}};
  const User nobody{kNobody, kNogroup, {}};
  const User nobody_in_root{kNobody, kNogroup, {0}};
  const std::string owner_lost = std::string(kOwnerNotKeptReason) + ": " + SystemErrorText(EPERM);
  struct Case {
    std::string what;
    User user;
    // Makes the target (as root); false when the file system cannot.
    std::function<bool(const std::string& folder, const std::string& target)> make;
    // The converter's refusal; "" when it replaces the file as the window does.
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"mode 0640", root,
       [](const std::string&, const std::string& t) { return ::chmod(t.c_str(), 0640) == 0; }, ""},
      {"mode 0604 with the set-group-ID bit", root,
       [](const std::string&, const std::string& t) { return ::chmod(t.c_str(), 02604) == 0; }, ""},
      {"an access control list: the owner and nobody may read", root,
       [](const std::string&, const std::string& t) {
         return ::chmod(t.c_str(), 0640) == 0 && Set(t, kAccessList, kOwnerAndNobody);
       },
       ""},
      {"a user attribute", root,
       [](const std::string&, const std::string& t) { return Set(t, "user.kvt7", "kept"); }, ""},
      {"none of the access list its folder would give a new file", root,
       [](const std::string& folder, const std::string& t) {
         return ::chmod(t.c_str(), 0600) == 0 &&
                Set(folder, "system.posix_acl_default", kOwnerAndNobody);
       },
       ""},
      {"another user's file root:root 0660, replaced by nobody in the group root", nobody_in_root,
       [](const std::string&, const std::string& t) { return ::chmod(t.c_str(), 0660) == 0; },
       owner_lost},
      {"nobody's file in the group root, which nobody is not in", nobody,
       [](const std::string&, const std::string& t) {
         return ::chown(t.c_str(), kNobody, 0) == 0 && ::chmod(t.c_str(), 0640) == 0;
       },
       owner_lost},
      {"nobody's file in the group root, which nobody is in", nobody_in_root,
       [](const std::string&, const std::string& t) {
         return ::chown(t.c_str(), kNobody, 0) == 0 && ::chmod(t.c_str(), 0640) == 0;
       },
       ""},
      {"a folder that takes no new file, replaced by nobody", nobody,
       [](const std::string& folder, const std::string& t) {
         return ::chown(t.c_str(), kNobody, kNogroup) == 0 && ::chmod(folder.c_str(), 0755) == 0;
       },
       SystemErrorText(EACCES)},
  };
  const std::string old_bytes = "G0 X1\r\nM30\r\n";
  const std::string new_bytes = "G0 X1\r\nM301\r\nG04P500\r\nM30\r\n";
  std::string untried;  // the cases that the file system of the tests cannot make
  for (const Case& c : cases) {
    for (const Front front : {Front::kWindow, Front::kConverter}) {
      SCOPED_TRACE(c.what + (front == Front::kWindow ? ", the window" : ", the converter"));
      TempDir dir;
      ASSERT_EQ(::chmod(dir.Name().c_str(), 0755), 0);
      // A folder that everyone may write, without the sticky bit.
      const std::string folder = dir.File("shared");
      std::filesystem::create_directory(folder);
      ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
      const std::string target = folder + "/part.nc";
      WriteFile(target, old_bytes);
      Own(target, 0, 0, 0644);
      if (!c.make(folder, target)) {
        untried += "\n" + c.what + ": " + SystemErrorText(errno);
        continue;
      }
      const Kept before = KeptOf(target);
      const std::optional<std::string> said =
          RunAs(c.user, [&] { return Save(front, target, new_bytes); });
      ASSERT_TRUE(said.has_value()) << "the child could not save as its user";
      const bool refused = front == Front::kConverter && !c.refusal.empty();
      EXPECT_EQ(*said, refused ? "Cannot create file \"" + target + "\". " + c.refusal : "");
      EXPECT_EQ(ReadFile(target), refused ? old_bytes : new_bytes);
      const Kept after = KeptOf(target);
      EXPECT_EQ(after, before);
      // No temporary file is left behind.
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
      EXPECT_EQ(entries, 1u);
    }
  }
  if (!untried.empty()) GTEST_SKIP() << "the file system here cannot make these cases:" << untried;
}

// A part program that its user may write in a folder they may not, on a disk
// of 1 MiB: the window rewrites it in place where there is room for the new
// bytes, and fails with the system's reason before changing a byte where there
// is not; the converter refuses it whatever its size.
TEST(ReplacedFile, RewriteInPlaceOnAFullDiskFailsBeforeTheFirstOldByteChanges) {
  if (!testing::IsRoot()) GTEST_SKIP() << "mounting a small disk needs root";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Name().c_str(), 0755), 0);
  const std::string disk = dir.File("disk");
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << SystemErrorText(errno);
  }
  const std::string target = disk + "/part.nc";
  const std::string old_bytes = GcodeLike(600000);
  struct Case {
    std::size_t size;
    Front front;
    std::string message;
  } const cases[] = {
      {2000000, Front::kWindow,
       "Cannot create file \"" + target + "\". " + SystemErrorText(ENOSPC)},
      {800000, Front::kWindow, ""},  // grows within the room there is
      {300000, Front::kWindow, ""},  // shrinks
      {300000, Front::kConverter,
       "Cannot create file \"" + target + "\". " + SystemErrorText(EACCES)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.front == Front::kWindow ? ", the window" : ", cli"));
    WriteFile(target, old_bytes);
    Own(target, kNobody, kNogroup, 0644);
    const std::string new_bytes = GcodeLike(c.size);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    const std::optional<std::string> said =
        RunAs({kNobody, kNogroup, {}}, [&] { return Save(c.front, target, new_bytes); });
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(*said, c.message);
    EXPECT_TRUE(ReadFile(target) == (c.message.empty() ? new_bytes : old_bytes))
        << "the target holds " << ReadFile(target).size() << " bytes";
    EXPECT_EQ(KeptOf(target), (Kept{0644, kNobody, kNogroup, 1, {}, {}}));
    if (!c.message.empty()) {
      // Not even its modification time moved.
      struct stat after {};
      ASSERT_EQ(::stat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    ::unlink(target.c_str());
  }
  ::umount2(disk.c_str(), MNT_DETACH);
}

// A rewrite in place that is abandoned before its first byte (the user stops
// it, or the first write fails) gives back the room it reserved past the old
// end, and leaves the target's bytes and modification time as they were.
TEST(ReplacedFile, AbandonedRewriteGivesBackTheRoomItReserved) {
  TempDir dir;
  const std::string target = dir.File("part.nc");
  const std::string old_bytes = GcodeLike(4096);
  WriteFile(target, old_bytes);
  ASSERT_EQ(::link(target.c_str(), dir.File("second.nc").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  constexpr std::uint64_t kNewSize = 64u << 20;
  {
    SafeFileWriter writer(target, SafeFileWriter::NoTemporary::kRewriteTarget, kNewSize);
    ASSERT_TRUE(writer.rewrites());
    struct stat reserved {};
    ASSERT_EQ(::stat(target.c_str(), &reserved), 0);
    if (reserved.st_blocks * 512 < static_cast<blkcnt_t>(kNewSize)) {
      GTEST_SKIP() << "the file system here reserves no room";
    }
  }
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_blocks, before.st_blocks);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(ReadFile(target) == old_bytes);
}

}  // namespace
}  // namespace kvt7
