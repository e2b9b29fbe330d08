// The failures injected into a save at each call of the file layer, with what
// must follow: the same table serves the window's save (WorkingText) and the
// converter's output. Also what both load tests share: the message a row
// expects and another program changing a file while it is read.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/files/errors.h"
#include "core/files/system_errors.h"
#include "testing/fault_file_system.h"
#include "testing/test_support.h"

namespace kvt7::testing {

// What the target holds after the save.
enum class Outcome { kOld, kNew, kAbsent };

struct SaveFault {
  FileCall call;
  int code;
  bool named = false;       // the file system offers no unnamed temporary file
  bool new_target = false;  // the target does not exist before
  enum Message { kCreate, kWrite, kNone } message;
  Outcome outcome;
  // The folder takes no new file (every temporary file is refused with
  // EACCES), and with `no_reserve` the file system reserves no room either.
  bool no_new_file = false;
  bool no_reserve = false;
  // Where the window rewrites the target in place, the converter refuses it
  // with this reason (followed by the system's text where it ends in ": ").
  bool in_place = false;
  std::string refusal;
};

// Every call a save makes that can fail, with the errors that matter there.
// EINTR is retried where the call is repeated by the layer. Where no new file
// can take the target's place and keep what it had (the folder takes none,
// the owner or the access control list cannot be given to one) the window
// rewrites the target in place, its room reserved first, and the converter
// refuses (`in_place`, `refusal`; see ConverterOutcome).
inline std::vector<SaveFault> SaveFaults() {
  using C = FileCall;
  using O = Outcome;
  std::vector<SaveFault> rows;
  const auto add = [&](C call, std::initializer_list<int> codes, SaveFault::Message message,
                       O outcome, bool named = false, bool new_target = false) {
    for (const int code : codes) {
      SaveFault row{call, code, named, new_target, message, outcome, false, false, false, {}};
      rows.push_back(row);
    }
  };
  const std::string owner = std::string(kOwnerNotKeptReason) + ": ";
  const std::string access = std::string(kAccessNotKeptReason) + ": ";
  const auto add_in_place = [&](C call, std::initializer_list<int> codes,
                                SaveFault::Message message, O outcome, bool named,
                                const std::string& refusal, bool no_reserve = false) {
    for (const int code : codes) {
      SaveFault row{call, code, named, false, message, outcome, false, false, false, {}};
      row.no_new_file = refusal.empty();
      row.no_reserve = no_reserve;
      row.in_place = true;
      row.refusal = row.no_new_file ? SystemErrorText(EACCES) : refusal;
      rows.push_back(row);
    }
  };
  const auto disk = {EIO, ENOSPC, EDQUOT};
  for (const bool named : {false, true}) {
    add(C::kOpenExistingForWrite, {EIO, EACCES}, SaveFault::kCreate, O::kOld, named);
    add(C::kOpenExistingForWrite, {EINTR}, SaveFault::kNone, O::kNew, named);
    add(C::kWrite, disk, SaveFault::kWrite, O::kOld, named);
    add(C::kWrite, {EINTR}, SaveFault::kNone, O::kNew, named);
    add(C::kSyncData, disk, SaveFault::kWrite, O::kOld, named);
    add(C::kSyncData, {EINTR}, SaveFault::kNone, O::kNew, named);
    add(C::kClose, {EIO, ENOSPC}, SaveFault::kWrite, O::kOld, named);
    add(C::kRename, {EIO, ENOSPC, EACCES, EXDEV}, SaveFault::kWrite, O::kOld, named);
    add(C::kSetOwner, {EINTR}, SaveFault::kNone, O::kNew, named);
    add(C::kCopyAttributes, {EINTR}, SaveFault::kNone, O::kNew, named);
    add(C::kStatPath, {EIO}, SaveFault::kCreate, O::kOld, named);  // is it a link?
    // After the rename the new bytes are in place; a failing flush of the
    // folder is still reported, as the save is not known to be durable.
    add(C::kSyncFolder, {EIO}, SaveFault::kWrite, O::kNew, named);
    add(C::kSyncFolder, {EINTR}, SaveFault::kNone, O::kNew, named);
    add(C::kWrite, {EIO}, SaveFault::kWrite, O::kAbsent, named, true);
    add(C::kSyncData, {EIO}, SaveFault::kWrite, O::kAbsent, named, true);
    add(C::kStatPath, {EIO}, SaveFault::kCreate, O::kAbsent, named, true);

    // The owner and group, or the access control list, cannot be given to a
    // new file: the window rewrites the target in place.
    add_in_place(C::kSetOwner, {EPERM, EIO}, SaveFault::kNone, O::kNew, named, owner);
    add_in_place(C::kCopyAttributes, {EPERM, ENOTSUP}, SaveFault::kNone, O::kNew, named, access);
    // The folder takes no new file. A disk without room for the new bytes
    // fails before the first old byte changes, with the system's reason.
    add_in_place(C::kReserve, {ENOSPC, EDQUOT, EIO}, SaveFault::kCreate, O::kOld, named, "");
    add_in_place(C::kReserve, {EINTR}, SaveFault::kNone, O::kNew, named, "");
    // Where the file system reserves nothing, the file is grown past its old
    // end with zeros first (the new bytes are longer than the old ones), and
    // cut back when that fails.
    add_in_place(C::kWrite, {ENOSPC, EDQUOT}, SaveFault::kCreate, O::kOld, named, "", true);
    add_in_place(C::kSyncData, {EIO}, SaveFault::kCreate, O::kOld, named, "", true);
    // Once the room is there: a failing first write leaves the old bytes; a
    // failing flush leaves the new bytes not known to be on the disk.
    add_in_place(C::kWrite, {EIO}, SaveFault::kWrite, O::kOld, named, "");
    add_in_place(C::kSyncData, {EIO}, SaveFault::kWrite, O::kNew, named, "");
  }
  add(C::kCreateUnnamedTemporary, disk, SaveFault::kCreate, O::kOld);
  add(C::kCreateUnnamedTemporary, {EINTR}, SaveFault::kNone, O::kNew);
  add_in_place(C::kCreateUnnamedTemporary, {EACCES}, SaveFault::kNone, O::kNew, false,
               SystemErrorText(EACCES));
  add(C::kCreateUnnamedTemporary, {EACCES}, SaveFault::kCreate, O::kAbsent, false, true);
  add(C::kLinkUnnamed, {EIO, ENOSPC, EDQUOT, EACCES}, SaveFault::kWrite, O::kOld);
  add(C::kLinkUnnamed, {EIO}, SaveFault::kWrite, O::kAbsent, false, true);
  add(C::kCreateNew, disk, SaveFault::kCreate, O::kOld, true);
  add(C::kCreateNew, {EINTR}, SaveFault::kNone, O::kNew, true);
  add_in_place(C::kCreateNew, {EACCES}, SaveFault::kNone, O::kNew, true, SystemErrorText(EACCES));
  add(C::kCreateNew, {EIO}, SaveFault::kCreate, O::kAbsent, true, true);
  add(C::kRename, {EXDEV}, SaveFault::kWrite, O::kAbsent, true, true);
  return rows;
}

// Sets up `faults` for a row: the fault itself, and no unnamed temporary
// files where the row asks for named ones.
inline void Arm(FaultFileSystem& faults, const SaveFault& row) {
  faults.Reset();
  if (row.named) faults.FailAt(FileCall::kCreateUnnamedTemporary, 1, EOPNOTSUPP, INT_MAX / 2);
  if (row.no_new_file) {
    if (!row.named) faults.FailAt(FileCall::kCreateUnnamedTemporary, 1, EACCES, INT_MAX / 2);
    faults.FailAt(FileCall::kCreateNew, 1, EACCES, INT_MAX / 2);
  }
  if (row.no_reserve) faults.FailAt(FileCall::kReserve, 1, EOPNOTSUPP, INT_MAX / 2);
  // Every close fails: those of the input and of the target, whose errors do
  // not matter, come before the temporary file's, which must be reported.
  faults.FailAt(row.call, 1, row.code, row.call == FileCall::kClose ? INT_MAX / 2 : 1);
}

inline std::string RowName(const SaveFault& row) {
  return std::string(FileCallName(row.call)) + " " + SystemErrorText(row.code) +
         (row.named ? ", named temporary" : "") + (row.new_target ? ", new target" : "") +
         (row.no_new_file ? ", no new file in the folder" : "") +
         (row.no_reserve ? ", nothing reserved" : "");
}

// The message a save that met `row` ends with; "" when it succeeds.
inline std::string SaveMessage(SaveFault::Message message, const std::string& target, int code) {
  switch (message) {
    case SaveFault::kNone:
      break;
    case SaveFault::kWrite:
      return "Stream write error";
    case SaveFault::kCreate:
      return "Cannot create file \"" + target + "\". " + SystemErrorText(code);
  }
  return "";
}

// What the converter ends with for `row`: a write failure that names the
// file and the system's reason; where the window rewrites the target in
// place, a refusal that names the target and says why, and the target as it
// was.
inline std::pair<std::string, Outcome> ConverterOutcome(const SaveFault& row,
                                                        const std::string& target) {
  if (!row.in_place && row.message == SaveFault::kWrite) {
    return {"Cannot write file \"" + target + "\". " + SystemErrorText(row.code), row.outcome};
  }
  if (!row.in_place) return {SaveMessage(row.message, target, row.code), row.outcome};
  std::string reason = row.refusal;
  if (reason.ends_with(": ")) reason += SystemErrorText(row.code);
  return {"Cannot create file \"" + target + "\". " + reason, Outcome::kOld};
}

// Another program changes `file` between its opening and a read: "truncated"
// to `keep` bytes, "grown" by a line, "rewritten" in place at its start, or
// "replaced" by a new file under its name. The pause lets the file's times
// move on even on a coarse clock.
inline void ChangeAfterAPause(const std::string& file, std::string_view how, off_t keep) {
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  if (how == "truncated") {
    ASSERT_EQ(::truncate(file.c_str(), keep), 0);
  } else if (how == "grown") {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(::write(fd, "G9\n", 3), 3);
    ::close(fd);
  } else if (how == "rewritten") {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_EQ(::write(fd, "G7", 2), 2);
    ::close(fd);
  } else {
    ASSERT_EQ(how, "replaced");
    WriteFile(file + ".new", "other\n");
    std::filesystem::rename(file + ".new", file);
  }
}

// The names in `folder`.
inline std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kvt7::testing
