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
#include <vector>

#include "core/files/errors.h"
#include "core/files/system_errors.h"
#include "core/files/fault_file_system.h"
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
};

// Every call a save makes that can fail, with the errors that matter there.
// EINTR is retried where the call is repeated by the layer; a failure that a
// save does not depend on (keeping the owner) changes
// nothing; an EACCES of the temporary file lets the window rewrite the target
// in place (the converter refuses that; see ConverterOutcome).
inline std::vector<SaveFault> SaveFaults() {
  using C = FileCall;
  using O = Outcome;
  std::vector<SaveFault> rows;
  const auto add = [&](C call, std::initializer_list<int> codes, SaveFault::Message message,
                       O outcome, bool named = false, bool new_target = false) {
    for (const int code : codes) rows.push_back({call, code, named, new_target, message, outcome});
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
    add(C::kCopyAttributes, {EPERM}, SaveFault::kNone, O::kNew, named);
    add(C::kStatPath, {EIO}, SaveFault::kCreate, O::kOld, named);  // is it a link?
    // After the rename the new bytes are in place; a failing flush of the
    // folder is still reported, as the save is not known to be durable.
    add(C::kSyncFolder, {EIO}, SaveFault::kWrite, O::kNew, named);
    add(C::kSyncFolder, {EINTR}, SaveFault::kNone, O::kNew, named);
    add(C::kWrite, {EIO}, SaveFault::kWrite, O::kAbsent, named, true);
    add(C::kSyncData, {EIO}, SaveFault::kWrite, O::kAbsent, named, true);
    add(C::kStatPath, {EIO}, SaveFault::kCreate, O::kAbsent, named, true);
  }
  add(C::kCreateUnnamedTemporary, disk, SaveFault::kCreate, O::kOld);
  add(C::kCreateUnnamedTemporary, {EINTR}, SaveFault::kNone, O::kNew);
  add(C::kCreateUnnamedTemporary, {EACCES}, SaveFault::kNone, O::kNew);  // rewritten in place
  add(C::kCreateUnnamedTemporary, {EACCES}, SaveFault::kCreate, O::kAbsent, false, true);
  add(C::kLinkUnnamed, {EIO, ENOSPC, EDQUOT, EACCES}, SaveFault::kWrite, O::kOld);
  add(C::kLinkUnnamed, {EIO}, SaveFault::kWrite, O::kAbsent, false, true);
  add(C::kCreateNew, disk, SaveFault::kCreate, O::kOld, true);
  add(C::kCreateNew, {EINTR}, SaveFault::kNone, O::kNew, true);
  add(C::kCreateNew, {EACCES}, SaveFault::kNone, O::kNew, true);  // rewritten in place
  add(C::kCreateNew, {EIO}, SaveFault::kCreate, O::kAbsent, true, true);
  add(C::kRename, {EXDEV}, SaveFault::kWrite, O::kAbsent, true, true);
  return rows;
}

// Sets up `faults` for a row: the fault itself, and no unnamed temporary
// files where the row asks for named ones.
inline void Arm(FaultFileSystem& faults, const SaveFault& row) {
  faults.Reset();
  if (row.named) faults.FailAt(FileCall::kCreateUnnamedTemporary, 1, EOPNOTSUPP, INT_MAX / 2);
  // Every close fails: those of the input and of the target, whose errors do
  // not matter, come before the temporary file's, which must be reported.
  faults.FailAt(row.call, 1, row.code, row.call == FileCall::kClose ? INT_MAX / 2 : 1);
}

inline std::string RowName(const SaveFault& row) {
  return std::string(FileCallName(row.call)) + " " + SystemErrorText(row.code) +
         (row.named ? ", named temporary" : "") + (row.new_target ? ", new target" : "");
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
