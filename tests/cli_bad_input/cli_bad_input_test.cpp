// Bad input through the real kvt7step-cli, converting FILE -o OUT (some rows
// removing or replacing its step blocks instead): every row
// ends with its message on standard error and the exit status of a failed
// file, or with the whole conversion, and loses nothing: the input is
// untouched, the target keeps its bytes or stays absent, and no temporary
// file is left.
//
// The command line streams its input, so it has no capacity to exceed; the
// window's capacity row has no counterpart here.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/files/errors.h"
#include "testing/cli_process.h"
#include "testing/test_support.h"

namespace kvt7::testing {
namespace {

namespace fs = std::filesystem;

// The step block expected after each processed line, 15 bytes with its breaks. It has to be
// defined above kProcessed, which is built from it when the program starts: such objects are
// initialised in the order they stand in the file.
const std::string kBlock = "M301\r\nG04P500\r\n";
const std::string kOldTarget = "old bytes of the target\r\n";

// Gives nothing for a missing name, a folder, a FIFO or a device, and never reads those: a FIFO
// without a writer would block the test and /dev/zero has no end. An empty file gives an empty
// string, so it still differs from an absent one when the states before and after a run are
// compared.
std::optional<std::string> FileBytes(const std::string& name) {
  std::error_code error;
  if (!fs::is_regular_file(name, error)) return std::nullopt;
  return ReadFile(name);
}

// Names only, without going into subfolders. A folder that cannot be opened gives an empty list
// instead of an exception, which the row with a missing target folder relies on. The sort is
// needed because directory_iterator promises no order and the lists are compared as they stand.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Takes a std::string so that a NUL byte can be part of the content; rows with one inside a
// literal pass the length too, as the text would otherwise end at the NUL.
std::string Made(const TempDir& dir, const char* name, const std::string& bytes) {
  WriteFile(dir.File(name), bytes);
  return dir.File(name);
}

// Runs the program, killing it when it has not ended after `limit`: a hang
// shows as the signal that ended it.
CliResult RunWithin(const std::vector<std::string>& args, const CliInput& input,
                    std::chrono::seconds limit) {
  CliProcess process(args, input);
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // The predicate covers a program that ends before this thread begins to wait: done is already
    // true and the wait returns at once. It is false here only when the limit has passed with the
    // program still running. On Windows the forced exit status is 99, which no row expects, as
    // they end with 0 or 1.
    if (!done_changed.wait_for(lock, limit, [&] { return done; })) {
#ifdef _WIN32
      ::TerminateProcess(process.process(), 99);
#else
      ::kill(process.pid(), SIGKILL);
#endif
    }
  });
  // Blocks until the program ends, by itself or through the watchdog, so the limit also bounds
  // this call.
  CliResult result = process.Wait();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  // Wakes the watchdog early; without this the join would last for the rest of the limit in every
  // row. The join has to come before the return, because the thread uses the locals of this
  // function by reference.
  done_changed.notify_one();
  watchdog.join();
  return result;
}

// One case of the table. A row sets either message, for a failure, or converted, for a success;
// the test looks at message first and calls converted when it is empty, so a row with neither
// would throw. Designated initialisers must name the fields in the order declared here.
struct Row {
  const char* name;
  // Makes the input and returns its name as given on the command line.
  std::function<std::string(const TempDir&)> input;
  // Makes the target (or not) and returns its name.
  std::function<std::string(const TempDir&)> target;
  // The message after "kvt7step-cli: " on standard error, made from the
  // absolute input and target names; empty for a conversion that succeeds.
  std::function<std::string(const std::string&, const std::string&)> message = nullptr;
  // Success: the target's bytes afterwards.
  std::function<std::string()> converted = nullptr;
  // Runs the program as the user nobody, since file permissions do not stop root. Where that
  // switch is not possible the test is skipped.
  bool as_ordinary_user = false;
  // Options given before the input.
  std::vector<std::string> options = {};
};

// Three lines without a step block, so it serves as a plain input and also as the one from which
// there is nothing to remove.
std::string G0(const TempDir& d) { return Made(d, "in.nc", "G0 X1\r\n(\xB5\xB6)\r\nM30\r\n"); }
std::string OldTarget(const TempDir& d) { return Made(d, "out.nc", kOldTarget); }
// Only names the target and creates nothing, so after a failure the file must still be absent.
std::string NewTarget(const TempDir& d) { return d.File("out.nc"); }

std::string CannotOpen(const std::string& name, const std::string& reason) {
  return "Cannot open file \"" + name + "\". " + reason;
}
std::string CannotCreate(const std::string& name, const std::string& reason) {
  return "Cannot create file \"" + name + "\". " + reason;
}
// The input processed with the window's settings from line 1 on.
const std::string kProcessed =
    "G0 X1\r\n" + kBlock + "(\xB5\xB6)\r\n" + kBlock + "M30\r\n" + kBlock;
// The blocks make this 9 lines and 63 bytes: 7 + 15 + 6 + 15 + 5 + 15. A NUL byte appended to it
// is therefore reported at offset 63.
std::string Processed(const TempDir& d) { return Made(d, "in.nc", kProcessed); }

std::string NoBlocks(const std::string& name, const std::string& why) {
  return "\"" + name + "\" holds no step blocks" + why;
}
const std::string kNoBlockAtTheEnd =
    ": it does not end with a line followed by a step block (M3 or M4 and a port in two "
    "digits, then G04P and a dwell)";

// The offset counts bytes from 0 over the whole file, breaks included: in "G0\r\n(\xB5\0" the NUL
// byte is at 6, although it follows a GBK lead byte.
std::string NulAt(int offset) {
  return "It holds a NUL byte at offset " + std::to_string(offset) + " and is not a text file";
}

// Built once, at the first call, and kept until the program ends, so references to its rows stay
// valid. The platform sections change which rows exist, so an index may mean another row on
// another system; the name is what identifies a case.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Inputs.
      {.name = "MissingFile",
       .input = [](const TempDir& d) { return d.File("missing.nc"); },
       .target = OldTarget,
       .message = [](auto& in, auto&) { return CannotOpen(in, SystemText(Failure::kNoFile)); }},
      {.name = "Folder",
       .input =
           [](const TempDir& d) {
             fs::create_directory(d.File("folder.nc"));
             return d.File("folder.nc");
           },
       .target = OldTarget,
       .message = [](auto& in,
                     auto&) { return CannotOpen(in, SystemText(Failure::kFolderOpened)); }},
#ifdef _WIN32
      {.name = "ReservedDeviceName",
       .input = [](const TempDir& d) { return d.File("aux.ngc"); },
       .target = OldTarget,
       .message = [](auto&, auto&) { return CannotOpen("\\\\.\\aux", "Not a regular file"); }},
#else
      {.name = "Fifo",
       .input =
           [](const TempDir& d) {
             // Nobody writes to this FIFO, so a plain open for reading would hang until the
             // watchdog steps in; the row expects a refusal instead. It aborts on failure because
             // the fatal gtest assertions cannot be used in a function that returns a value.
             if (::mkfifo(d.File("fifo.nc").c_str(), 0644) != 0) std::abort();
             return d.File("fifo.nc");
           },
       .target = OldTarget,
       .message = [](auto& in, auto&) { return CannotOpen(in, "Not a regular file"); }},
      {.name = "CharacterDevice",
       .input = [](const TempDir&) { return std::string("/dev/zero"); },
       .target = OldTarget,
       .message = [](auto& in, auto&) { return CannotOpen(in, "Not a regular file"); }},
#endif
      {.name = "NulByteAtTheStart",
       .input = [](const TempDir& d) { return Made(d, "in.nc", std::string("\0G0\r\n", 5)); },
       .target = OldTarget,
       .message = [](auto& in, auto&) { return CannotOpen(in, NulAt(0)); }},
      {.name = "NulByteInTheMiddle",
       .input =
           [](const TempDir& d) {
             return Made(d, "in.nc", std::string("G0\r\n(\xB5\0)\r\nM30\r\n", 14));
           },
       .target = OldTarget,
       .message = [](auto& in, auto&) { return CannotOpen(in, NulAt(6)); }},
      {.name = "NulByteAtTheEnd",
       .input = [](const TempDir& d) { return Made(d, "in.nc", std::string("G0\r\nM30\0", 8)); },
       .target = OldTarget,
       .message = [](auto& in, auto&) { return CannotOpen(in, NulAt(7)); }},
      {.name = "NulByteAfterMoreThanABuffer",
       // The first megabyte is converted before the NUL byte is seen.
       .input =
           [](const TempDir& d) {
             // The NUL byte follows exactly 1048576 bytes, so its offset is 1 << 20. The old
             // target must survive even though converting has begun by then.
             return Made(d, "in.nc", std::string(std::size_t{1} << 20, 'G') + '\0');
           },
       .target = OldTarget,
       .message = [](auto& in, auto&) { return CannotOpen(in, NulAt(1 << 20)); }},
      {.name = "EmptyFile",
       .input = [](const TempDir& d) { return Made(d, "in.nc", ""); },
       .target = OldTarget,
       .converted = [] { return std::string(); }},
      {.name = "OneLineOf64MiBWithoutABreak",
       .input = [](const TempDir& d) { return Made(d, "in.nc", kvt7::testing::OneLongLine()); },
       .target = NewTarget,
       .converted = [] { return kvt7::testing::OneLongLine() + "\r\n" + kBlock; }},
      {.name = "InvalidGbkAndALoneLeadByteAtTheEnd",
       .input =
           [](const TempDir& d) {
             return Made(d, "in.nc", "G0 (\x81\x7F\xFF\x80\xA1)\r\n(\xB5\xB6\xBE)\r\nM30 \xB5");
           },
       .target = NewTarget,
       // The lone lead byte takes the CR of the break that follows its line.
       .converted =
           [] {
             // Bytes that form no valid GBK pair come through unchanged. The last line has no
             // break of its own: its lead byte pairs with one CR, and a whole CR LF is still
             // needed to end the line, hence the two CRs.
             return "G0 (\x81\x7F\xFF\x80\xA1)\r\n" + kBlock + "(\xB5\xB6\xBE)\r\n" + kBlock +
                    "M30 \xB5\r\r\n" + kBlock;
           }},
      {.name = "LeadBytesBeforeBreaks",
       .input = [](const TempDir& d) { return Made(d, "in.nc", "(\xB5\r\nG0 (\xB6\nM30"); },
       .target = NewTarget,
       .converted = [] { return "(\xB5\r\r\n" + kBlock + "G0 (\xB6\nM30\r\n" + kBlock; }},
      // Step blocks to remove or replace that are not there.
      {.name = "RemoveStepsFromAProgramWithoutThem",
       .input = G0,
       .target = OldTarget,
       .message = [](auto& in, auto&) { return NoBlocks(in, kNoBlockAtTheEnd); },
       .options = {"--remove-steps"}},
      {.name = "ReplaceStepsInAnEmptyFile",
       .input = [](const TempDir& d) { return Made(d, "in.nc", ""); },
       .target = NewTarget,
       .message = [](auto& in, auto&) { return NoBlocks(in, kNoBlockAtTheEnd); },
       .options = {"--replace-steps", "--port", "3"}},
      {.name = "RemoveStepsFromALineWithoutThem",
       .input = Processed,
       .target = OldTarget,
       .message =
           [](auto& in, auto&) {
             return NoBlocks(in, " from line 2 on: they start at line 1 (M301, G04P500)");
           },
       .options = {"--remove-steps", "--start", "2"}},
      {.name = "RemoveStepsBeyondTheLastLine",
       .input = Processed,
       .target = NewTarget,
       .message =
           [](auto& in, auto&) {
             // The processed input has 9 lines, so 10 lies past its end; the answer has the same
             // form as for a wrong line inside the file.
             return NoBlocks(in, " from line 10 on: they start at line 1 (M301, G04P500)");
           },
       .options = {"--remove-steps", "--start", "10"}},
      {.name = "RemoveStepsWithABlankLineAtTheEnd",
       .input = [](const TempDir& d) { return Made(d, "in.nc", kProcessed + "\r\n"); },
       .target = OldTarget,
       .message = [](auto& in, auto&) { return NoBlocks(in, kNoBlockAtTheEnd); },
       .options = {"--remove-steps"}},
      {.name = "ReplaceStepsWithANulByteAfterTheBlocks",
       .input =
           [](const TempDir& d) { return Made(d, "in.nc", kProcessed + std::string(1, '\0')); },
       .target = OldTarget,
       .message = [](auto& in, auto&) { return CannotOpen(in, NulAt(63)); },
       .options = {"--replace-steps"}},
      {.name = "RemoveStepsFromTheLineGiven",
       .input = Processed,
       .target = OldTarget,
       .converted = [] { return std::string("G0 X1\r\n(\xB5\xB6)\r\nM30\r\n"); },
       .options = {"--remove-steps", "--start", "1"}},
#ifndef _WIN32
      // Linux only: permissions, as the user nobody.
      {.name = "UnreadableFile",
       .input =
           [](const TempDir& d) {
             const std::string name = Made(d, "in.nc", "G0\r\n");
             // Set after the content is written. The owner loses access too, but it is the missing
             // right for others that stops nobody.
             fs::permissions(name, fs::perms::none);
             return name;
           },
       .target = NewTarget,
       .message = [](auto& in, auto&) { return CannotOpen(in, "Permission denied"); },
       .as_ordinary_user = true},
      // Targets.
      {.name = "ReadOnlyTarget",
       .input = G0,
       .target =
           [](const TempDir& d) {
             const std::string name = OldTarget(d);
             // The folder is open to nobody, so the system would let a new file be renamed over
             // this one. The row demands that the target's own missing write permission is
             // respected all the same.
             fs::permissions(
                 name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return name;
           },
       .message = [](auto&, auto& out) { return CannotCreate(out, "Permission denied"); },
       .as_ordinary_user = true},
      {.name = "TargetInAReadOnlyFolder",
       .input = G0,
       .target =
           [](const TempDir& d) {
             fs::create_directory(d.File("locked"));
             // Others may enter and list the folder but create nothing in it, so neither the
             // target nor a temporary file beside it can be made.
             fs::permissions(d.File("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
             return d.File("locked/out.nc");
           },
       .message = [](auto&, auto& out) { return CannotCreate(out, "Permission denied"); },
       .as_ordinary_user = true},
      // Targets that no new file could replace and keep what they have.
      {.name = "AnotherUsersTarget",
       .input = G0,
       .target =
           [](const TempDir& d) {
             const std::string name = OldTarget(d);
             // Others may write this file, so its permissions are not the obstacle. A new file in
             // its place would belong to nobody, who may not give it to the old owner, and the run
             // must fail rather than change the owner.
             fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::others_read | fs::perms::others_write);
             return name;  // root's, written by nobody
           },
       .message =
           [](auto&, auto& out) {
             return CannotCreate(out,
                                 std::string(kOwnerNotKeptReason) + ": Operation not permitted");
           },
       .as_ordinary_user = true},
#else
      {.name = "ReadOnlyAttribute",
       .input = G0,
       .target =
           [](const TempDir& d) {
             const std::string name = OldTarget(d);
             // Without write permission for anyone, Windows marks the file with its read-only
             // attribute, which applies to the user running the test as well; no other user is
             // needed.
             fs::permissions(NativePath(name), fs::perms::owner_read | fs::perms::group_read |
                                                   fs::perms::others_read);
             return name;
           },
       .message = [](auto&, auto& out) { return CannotCreate(out, SystemText(Failure::kDenied)); }},
#endif
      {.name = "TargetWithASecondName",
       .input = G0,
       .target =
           [](const TempDir& d) {
             const std::string name = OldTarget(d);
             // Two names now lead to the same file, hence the 2 in the message. Putting a new file
             // in place of one name would leave the other with the old content. The second name is
             // created before the listing is taken, so it has to be there afterwards too.
             fs::create_hard_link(NativePath(name), NativePath(d.File("other.nc")));
             return name;
           },
       .message = [](auto&, auto& out) { return CannotCreate(out, HardLinksReason(2)); }},
      {.name = "TargetInAMissingFolder",
       .input = G0,
       .target = [](const TempDir& d) { return d.File("no/such/out.nc"); },
       .message = [](auto&,
                     auto& out) { return CannotCreate(out, SystemText(Failure::kNoFolder)); }},
      {.name = "FolderAsTarget",
       .input = G0,
       .target =
           [](const TempDir& d) {
             fs::create_directory(d.File("folder.nc"));
             return d.File("folder.nc");
           },
       .message = [](auto&,
                     auto& out) { return CannotCreate(out, SystemText(Failure::kFolderOpened)); }},
#ifndef _WIN32
      {.name = "FullDisk",
       .input = G0,
       .target = [](const TempDir&) { return std::string("/dev/full"); },
       .message =
           [](auto&, auto&) {
             // The device opens normally and fails only when written to, so the message says
             // "write" where the other target rows say "create".
             return std::string("Cannot write file \"/dev/full\". No space left on device");
           }},
#endif
  };
  return rows;
}

// The parameter is an index into Rows(), not a Row, which holds functions that gtest could not
// print in a useful way.
class CliBadInput : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CliBadInput, EndsWithAClearMessageAndLosesNothing) {
  const Row& row = Rows()[GetParam()];
  TempDir dir;
  // Let the user nobody into the folder, so that only the row's own
  // permissions stop it.
  fs::permissions(dir.path(), fs::perms::others_all, fs::perm_options::add);
  // Input and target are made before anything is recorded, so that the states and listings below
  // include whatever the row itself created.
  const std::string input = row.input(dir);
  const std::string target = row.target(dir);
  const std::optional<std::string> input_before = FileBytes(input);
  const std::optional<std::string> target_before = FileBytes(target);
  // Not const: a conversion that creates its target adds that name further down, before the
  // listings are compared.
  std::vector<std::string> listing = Listing(dir.path());
  const fs::path target_folder = fs::path(target).parent_path();
  const std::vector<std::string> target_listing = Listing(target_folder);

  CliInput how;
  how.as_ordinary_user = row.as_ordinary_user;
  std::vector<std::string> args = row.options;
  // Progress is switched off so that standard error holds the message alone and can be compared
  // exactly. The options of the row stay in front of the input.
  for (const std::string& arg :
       {std::string("--progress"), std::string("none"), input, std::string("-o"), target}) {
    args.push_back(arg);
  }
  const CliResult result = RunWithin(args, how, std::chrono::seconds(120));
  // Stops the test here, because the output and files of a killed program say nothing about the
  // row.
  ASSERT_EQ(result.signal, 0) << "ended by a signal (killed after a hang?)";
  // Status 126 stands for a failed switch of user, and counts as a skip only in rows that asked
  // for one; elsewhere it fails the checks below.
  if (row.as_ordinary_user && result.exit_code == 126) {
    GTEST_SKIP() << "cannot switch to the user nobody, whom permissions stop as they do not root";
  }
  EXPECT_EQ(result.out, "");
  if (row.message) {
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "kvt7step-cli: " + row.message(input, target) + "\n");
    // Two absent targets compare equal, so this also demands that a failed run creates none. The
    // same holds for /dev/full, which FileBytes does not read.
    EXPECT_TRUE(FileBytes(target) == target_before) << "the target changed";
  } else {
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::optional<std::string> written = FileBytes(target);
    ASSERT_TRUE(written.has_value());
    const std::string expected = row.converted();
    EXPECT_EQ(written->size(), expected.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, and
    // one row has 64 MiB. The size and the first 200 bytes are enough to find the difference.
    EXPECT_TRUE(*written == expected) << Escaped(written->substr(0, 200));
    // An old target is in the listing already and adding it again would make the comparison fail.
    // The new name goes to the end, so the list is sorted again to match Listing.
    if (!target_before) listing.push_back(fs::path(target).filename().string());
    std::sort(listing.begin(), listing.end());
  }
  EXPECT_TRUE(FileBytes(input) == input_before) << "the input changed";
  EXPECT_EQ(Listing(dir.path()), listing) << "a file was left behind or removed";
  // Covers targets in a subfolder, where a leftover file would not show in the listing above.
  // Targets outside the temporary folder are left out: other processes may change /dev during the
  // run.
  if (target_folder != dir.path() && target.starts_with(dir.path().string())) {
    EXPECT_EQ(Listing(target_folder), target_listing) << "a file was left in " << target_folder;
  }
}

// Range leaves out its end, so each index is valid and a new row is picked up without a change
// here.
INSTANTIATE_TEST_SUITE_P(Rows, CliBadInput, ::testing::Range(std::size_t{0}, Rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& row) {
                           // The name becomes the last part of the test's name, so gtest needs it
                           // to be unique and made of letters, digits and underscores only.
                           return std::string(Rows()[row.param].name);
                         });

}  // namespace
}  // namespace kvt7::testing
