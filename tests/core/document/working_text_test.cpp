/*
 * Takes WorkingText through real files in a temporary folder: bytes are loaded, their line breaks
 * become CR LF, and a save writes them out again. The fixture supplies the folder, a
 * load-then-save helper and one that turns an expected exception into its message, so tests can
 * compare exact wording. Several failure tests fill the text first and check afterwards that the
 * text or the target is as before. Platform blocks separate sharing, attributes and long names
 * from permissions, devices and links. The last test lays the text over a document held elsewhere
 * and matches observer events with undo steps.
 */
#include "core/document/working_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/files/errors.h"
#include "fuzz/model/break_model.h"
#include "core/files/file_io.h"
#include "testing/test_support.h"
#include "testing/whole_file.h"

namespace kvt7 {
namespace {

using std::string_literals::operator""s;
using testing::Escaped;
using testing::Failure;
using testing::ReadFile;
using testing::SystemText;
using testing::TempDir;
using testing::WriteFile;

// GoogleTest builds a new fixture object for each test, so each one starts with a TempDir of its
// own. The tests that count the folder's entries depend on this.
class WorkingTextFiles : public ::testing::Test {
 protected:
  // Loads `bytes` from a file and saves the text at once.
  std::string RoundTrip(const std::string& bytes) {
    // Input and output have different names, so the bytes read back can only come from the save.
    // Later calls in the same test reuse both names, and the save then goes over an existing
    // out.nc.
    WriteFile(dir_.File("in.nc"), bytes);
    WorkingText text;
    kvt7::testing::LoadFromFile(text, dir_.File("in.nc"));
    kvt7::testing::SaveToFile(text, dir_.File("out.nc"));
    return ReadFile(dir_.File("out.nc"));
  }

  // Runs `action`, expects the failure kind E and returns its message.
  template <class E, class F>
  std::string FailureOf(F action) {
    // The handler for E stands first because handlers are tried in order, and the one for
    // std::exception would also take an E derived from it. A wrong kind or no failure is recorded
    // with ADD_FAILURE, since the fatal macros cannot be used in a function that returns a value;
    // the caller then goes on with an empty string.
    try {
      action();
    } catch (const E& e) {
      return e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "other failure: " << e.what();
      return {};
    }
    ADD_FAILURE() << "no failure";
    return {};
  }

  TempDir dir_;
};

TEST_F(WorkingTextFiles, LoadThenSaveWritesEveryBreakAsCrLf) {
  // A lone CR counts as a break just as a lone LF does: the 4 bytes of "A\rB\r" come out as 6. A
  // text without a final break is not given one, and the last row shows that blanks and tabs
  // before a break stay.
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"", ""},
      {"A\r\nB", "A\r\nB"},
      {"A\r\nB\r\n", "A\r\nB\r\n"},
      {"A\nB\n", "A\r\nB\r\n"},
      {"A\rB\r", "A\r\nB\r\n"},
      {"(\xD6\xD0\xCE\xC4 \x80\xFF)\t \r\nM30", "(\xD6\xD0\xCE\xC4 \x80\xFF)\t \r\nM30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Escaped(RoundTrip(c.in)), Escaped(c.out)) << Escaped(c.in);
  }
}

// The part programs written for the tests: every break, whatever its form,
// comes out as CR LF; a lead byte keeps the byte after it even when that is a
// CR or an LF; other bytes, valid GBK or not, are kept. The expected bytes come
// from the fuzz targets' plain model of the break rule.
TEST_F(WorkingTextFiles, OwnPartProgramsSurviveLoadAndSave) {
  const std::vector<std::string> files = testing::OwnPartPrograms();
  // Without this check an empty list would let the loop below pass with nothing tested.
  ASSERT_GE(files.size(), 4u) << "part programs missing in " << KVT7_TEST_DATA_DIR;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string original = ReadFile(file);
    const std::string saved = RoundTrip(original);
    EXPECT_EQ(Escaped(saved), Escaped(model::Normalize(original, true)));
    EXPECT_EQ(Escaped(RoundTrip(saved)), Escaped(saved));  // a saved file comes back identical
  }
}

// The real programs of the samples folder hold LF breaks only.
TEST_F(WorkingTextFiles, RealSamplesSurviveLoadAndSave) {
  // The macro also declares `files`, which the loop below walks.
  KVT7_REQUIRE_SAMPLES(files);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string original = ReadFile(file);
    // The expected bytes get a CR in front of each LF, so "A\nB" becomes "A\r\nB". This works only
    // for input without CR LF breaks, which would turn into CR CR LF here.
    std::string crlf;
    for (const char c : original) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole programs.
    EXPECT_TRUE(RoundTrip(original) == crlf);
    EXPECT_TRUE(RoundTrip(crlf) == crlf);  // CR LF files come out identical
  }
}

TEST_F(WorkingTextFiles, FreshTextSavesTheInitialLine) {
  WorkingText text;
  text.ReplaceText("G00 X0\r\n");
  kvt7::testing::SaveToFile(text, dir_.File("a.nc"));
  EXPECT_EQ(ReadFile(dir_.File("a.nc")), "G00 X0\r\n");
}

// An empty text must still reach the disk: the 11 old bytes go and the file stays, with size 0. A
// save that skipped writing because there were no bytes would leave the old content.
TEST_F(WorkingTextFiles, SavingAnEmptyTextEmptiesTheFile) {
  WriteFile(dir_.File("a.nc"), "old content");
  WorkingText text;
  kvt7::testing::SaveToFile(text, dir_.File("a.nc"));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("a.nc")));
  EXPECT_EQ(std::filesystem::file_size(dir_.File("a.nc")), 0u);
}

// The result tells whether the stored text changed, and the comparison is made after the breaks
// are normalised. Adding just the final break is a change, yet it opens no third line:
// "A\r\nB\r\n" counts 2.
TEST_F(WorkingTextFiles, ReplacingWithTheSameTextReportsNoChange) {
  WorkingText text;
  EXPECT_TRUE(text.ReplaceText("A\nB"));
  EXPECT_FALSE(text.ReplaceText("A\r\nB"));  // equal once normalised
  EXPECT_TRUE(text.ReplaceText("A\r\nB\r\n"));
  EXPECT_EQ(text.LineCount(), 2u);
}

TEST_F(WorkingTextFiles, OpenFailuresNameTheFileAndKeepTheText) {
#ifndef _WIN32
  // A FIFO has no writer here, and a plain blocking open for reading would wait for one. A load
  // that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
#endif
  std::filesystem::create_directory(dir_.File("folder"));
  WriteFile(dir_.File("nul_start"), "\0G0\r\n"s);
  // The s suffix keeps the length of the literal, so the bytes after the NUL are written too. An
  // octal escape takes at most three digits: "\0001" is a NUL followed by the character 1. G, 0,
  // CR, LF and G fill offsets 0 to 4, which puts the NUL at 5, as the message below expects.
  WriteFile(dir_.File("nul_middle"), "G0\r\nG\0001\r\n"s);
  WriteFile(dir_.File("nul_end"), "G0\r\n\0"s);
  // `shown` is separate from the name passed to the load because the two can differ: the last row
  // passes "folder/../missing.nc" and expects the message to name the file without the detour.
  const auto open_failure = [](const std::string& shown, const std::string& reason) {
    return "Cannot open file \"" + shown + "\". " + reason;
  };
  struct Case {
    std::string name, message;
  } const cases[] = {
      {dir_.File("missing.nc"),
       open_failure(dir_.File("missing.nc"), SystemText(Failure::kNoFile))},
      {dir_.File("folder"), open_failure(dir_.File("folder"), SystemText(Failure::kFolderOpened))},
#ifdef _WIN32
      // Reserved device names are devices in every folder.
      {dir_.File("aux.ngc"), open_failure("\\\\.\\aux", "Not a regular file")},
      {"NUL", open_failure("\\\\.\\NUL", "Not a regular file")},
#else
      {dir_.File("fifo"), open_failure(dir_.File("fifo"), "Not a regular file")},
      {"/dev/null", open_failure("/dev/null", "Not a regular file")},
#endif
      {dir_.File("nul_start"),
       open_failure(dir_.File("nul_start"),
                    "It holds a NUL byte at offset 0 and is not a text file")},
      {dir_.File("nul_middle"),
       open_failure(dir_.File("nul_middle"),
                    "It holds a NUL byte at offset 5 and is not a text file")},
      {dir_.File("nul_end"),
       open_failure(dir_.File("nul_end"),
                    "It holds a NUL byte at offset 4 and is not a text file")},
      {dir_.File("folder/../missing.nc"),
       open_failure(dir_.File("missing.nc"), SystemText(Failure::kNoFile))},
  };
  for (const auto& c : cases) {
    // Each row starts with a new text of known content, so a change made by one failed load cannot
    // carry over into the next row.
    WorkingText text;
    text.ReplaceText("keep\r\n");
    EXPECT_EQ(FailureOf<EFOpenError>([&] { kvt7::testing::LoadFromFile(text, c.name); }),
              c.message);
    EXPECT_EQ(text.Text(), "keep\r\n");
  }
}

#ifndef _WIN32
// Linux only: permissions and the user nobody.
TEST_F(WorkingTextFiles, UnreadableFileFailsToOpen) {
  if (testing::IsRoot()) GTEST_SKIP() << "root reads files whatever their permissions";
  WriteFile(dir_.File("secret.nc"), "G0");
  ::chmod(dir_.File("secret.nc").c_str(), 0);
  WorkingText text;
  EXPECT_EQ(
      FailureOf<EFOpenError>([&] { kvt7::testing::LoadFromFile(text, dir_.File("secret.nc")); }),
      "Cannot open file \"" + dir_.File("secret.nc") + "\". Permission denied");
}
#endif

TEST_F(WorkingTextFiles, CapacityFailureChangesNothing) {
  WriteFile(dir_.File("big.nc"), std::string(20, 'X'));
  WriteFile(dir_.File("grows.nc"), "A\nB\nC\nD\n");  // 8 bytes, 12 after normalising
  // The limit of 10 counts normalised bytes. That is why grows.nc is refused although its 8 bytes
  // on disk would fit, and why the six LFs passed to ReplaceText below, 12 bytes as CR LF, are
  // refused as well. Loading and replacing give the same error, and both must leave "keep" in
  // place.
  WorkingText text(CodePage::kGbk936, 10);
  text.ReplaceText("keep");
  EXPECT_EQ(
      FailureOf<EInvalidOperation>([&] { kvt7::testing::LoadFromFile(text, dir_.File("big.nc")); }),
      "Text exceeds memo capacity");
  EXPECT_EQ(FailureOf<EInvalidOperation>(
                [&] { kvt7::testing::LoadFromFile(text, dir_.File("grows.nc")); }),
            "Text exceeds memo capacity");
  EXPECT_EQ(FailureOf<EInvalidOperation>([&] { text.ReplaceText("\n\n\n\n\n\n"); }),
            "Text exceeds memo capacity");
  EXPECT_EQ(text.Text(), "keep");
  EXPECT_EQ(text.LineCount(), 1u);
  text.ReplaceText(std::string(10, 'Y'));  // exactly the capacity is taken
  EXPECT_EQ(text.Text().size(), 10u);
}

TEST_F(WorkingTextFiles, CreateFailuresNameTheFileAndWriteNothing) {
  std::filesystem::create_directory(dir_.File("folder"));
  struct Case {
    std::string name, message;
  } const cases[] = {
      {dir_.File("no/such/folder/out.nc"), "Cannot create file \"" +
                                               dir_.File("no/such/folder/out.nc") + "\". " +
                                               SystemText(Failure::kNoFolder)},
      {dir_.File("folder"),
       "Cannot create file \"" + dir_.File("folder") + "\". " + SystemText(Failure::kFolderOpened)},
  };
  // One text serves both rows, since a failed save must not alter it; its content is checked once
  // after the loop.
  WorkingText text;
  text.ReplaceText("G0\r\n");
  for (const auto& c : cases) {
    EXPECT_EQ(FailureOf<EFCreateError>([&] { kvt7::testing::SaveToFile(text, c.name); }),
              c.message);
  }
  // The second row saves to the name of an existing folder, which must still be a folder and not
  // have been replaced by a file.
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("folder")));
  EXPECT_EQ(text.Text(), "G0\r\n");
}

#ifdef _WIN32
// The refusal is expected as EFCreateError, the same kind as for a missing folder, and not as the
// EWriteError that a failed swap gives in the next test.
TEST_F(WorkingTextFiles, ReadOnlyAttributeFailsToCreateAndKeepsTheBytes) {
  WriteFile(dir_.File("ro.nc"), "original");
  ASSERT_TRUE(
      ::SetFileAttributesW(win32::Widen(dir_.File("ro.nc")).c_str(), FILE_ATTRIBUTE_READONLY));
  WorkingText text;
  text.ReplaceText("new");
  EXPECT_EQ(FailureOf<EFCreateError>([&] { kvt7::testing::SaveToFile(text, dir_.File("ro.nc")); }),
            "Cannot create file \"" + dir_.File("ro.nc") + "\". " + SystemText(Failure::kDenied));
  EXPECT_EQ(ReadFile(dir_.File("ro.nc")), "original");
}

TEST_F(WorkingTextFiles, FileThatAnotherHandleWritesIsNotReadAndNotReplaced) {
  // Another program writes the file and shares nothing but reading.
  WriteFile(dir_.File("busy.nc"), "original");
  // Windows checks share modes in both directions. This handle lets others read, but a reader that
  // does not itself share writing still conflicts with the GENERIC_WRITE held here. Delete sharing
  // is not granted either, so the file cannot be swapped for another while the handle is open.
  const HANDLE other = ::CreateFileW(win32::Widen(dir_.File("busy.nc")).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  WorkingText text;
  text.ReplaceText("keep\r\n");
  EXPECT_EQ(
      FailureOf<EFOpenError>([&] { kvt7::testing::LoadFromFile(text, dir_.File("busy.nc")); }),
      "Cannot open file \"" + dir_.File("busy.nc") + "\". " + SystemText(Failure::kSharing));
  EXPECT_EQ(text.Text(), "keep\r\n");
  // Saving over it fails at the swap, and leaves no temporary file.
  EXPECT_EQ(FailureOf<EWriteError>([&] { kvt7::testing::SaveToFile(text, dir_.File("busy.nc")); }),
            "Stream write error");
  ::CloseHandle(other);
  // Read back only after the other handle is closed, because an open that does not share writing
  // would be refused until then.
  EXPECT_EQ(ReadFile(dir_.File("busy.nc")), "original");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    ++entries;
  }
  // The one entry is busy.nc itself; a leftover temporary file would make it 2.
  EXPECT_EQ(entries, 1);
}

TEST_F(WorkingTextFiles, NamesOver260CharactersLoadAndSave) {
  // A folder deep enough that the file's absolute name is over 300 characters.
  std::string folder = dir_.Name();
  while (folder.size() < 300) folder += "\\" + std::string(40, 'd');
  // The "\\\\?\\" prefix lifts the usual path limit for the test's own setup and also turns off
  // the folding of names, so what follows it must be absolute. The save and the load below get the
  // name without the prefix and have to cope with its length themselves.
  ASSERT_TRUE(std::filesystem::create_directories(testing::NativePath("\\\\?\\" + folder)));
  const std::string name = folder + "\\part.nc";
  WorkingText text;
  text.ReplaceText("G0\nM30\n");
  kvt7::testing::SaveToFile(text, name);
  kvt7::testing::SaveToFile(text, name);  // replaces the existing file
  WorkingText loaded;
  kvt7::testing::LoadFromFile(loaded, name);
  EXPECT_EQ(loaded.Text(), "G0\r\nM30\r\n");
  EXPECT_EQ(
      FailureOf<EFOpenError>([&] { kvt7::testing::LoadFromFile(loaded, folder + "\\missing.nc"); }),
      "Cannot open file \"" + folder + "\\missing.nc\". " + SystemText(Failure::kNoFile));
}

// A forward slash must work for a save and for a load alike, and the failure message must spell
// the name as dir_.File does.
TEST_F(WorkingTextFiles, ForwardSlashesSeparateFoldersToo) {
  std::filesystem::create_directory(dir_.File("sub"));
  std::string slashed = dir_.File("sub") + "/part.nc";
  WorkingText text;
  text.ReplaceText("G1\r\n");
  kvt7::testing::SaveToFile(text, slashed);
  EXPECT_EQ(ReadFile(dir_.File("sub/part.nc")), "G1\r\n");
  EXPECT_EQ(
      FailureOf<EFOpenError>(
          [&] { kvt7::testing::LoadFromFile(text, dir_.Name() + "/sub/none.nc"); }),
      "Cannot open file \"" + dir_.File("sub/none.nc") + "\". " + SystemText(Failure::kNoFile));
}
#else
// Linux only from here: permissions, the user nobody, devices, links and modes.
TEST_F(WorkingTextFiles, ReadOnlyTargetFailsToCreateAndKeepsItsBytes) {
  if (testing::IsRoot()) GTEST_SKIP() << "root writes files whatever their permissions";
  // On POSIX a rename over a file needs write permission on the folder, not on the file, so mode
  // 0444 alone would not stop a swap. The save has to respect the target's own permission for this
  // test to pass.
  WriteFile(dir_.File("ro.nc"), "original");
  ::chmod(dir_.File("ro.nc").c_str(), 0444);
  WorkingText text;
  text.ReplaceText("new");
  EXPECT_EQ(FailureOf<EFCreateError>([&] { kvt7::testing::SaveToFile(text, dir_.File("ro.nc")); }),
            "Cannot create file \"" + dir_.File("ro.nc") + "\". Permission denied");
  EXPECT_EQ(ReadFile(dir_.File("ro.nc")), "original");
}

// Runs `body` in a child process and returns its exit code. A root parent
// makes the child the user nobody first, so that permissions apply; -1 when
// that is not possible.
int RunAsOrdinaryUser(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  // The child leaves through _exit on both paths. It therefore never returns into the test runner,
  // runs none of the parent's exit handlers and does not flush copies of its buffered output.
  if (pid == 0) {
    // The group is changed first, because a process that has given up root may no longer change
    // it. Exit code 255 is kept for a failed switch.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(255);
    ::_exit(body());
  }
  int status = 0;
  // The test of pid comes first: after a failed fork pid is -1, and waitpid would take that as any
  // child.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal counts as not possible too. A body must not return 255, which would
  // be read as a failed switch of user; the codes used below are 0, 10, 11 and 12.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

TEST_F(WorkingTextFiles, WriterThatMustReplaceKeepsTheTargetInAReadOnlyFolder) {
  // The target may be written, its folder takes no new file.
  const std::string folder = dir_.File("ro");
  const std::string target = folder + "/part.nc";
  std::filesystem::create_directory(folder);
  // The file is written while the folder still takes new entries. The modes below then let other
  // users pass through dir_ (0755) and write the target (0666), but create nothing beside it
  // (0555).
  WriteFile(target, "original");
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(target.c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  // Only the exit code comes back from the child, so the exception is examined there: 0 means
  // committed, 10 refused with the expected message, 11 refused with another message, and 12 any
  // other exception. A GoogleTest check inside the child would not reach the parent's results.
  const auto write = [&](SafeFileWriter::NoTemporary no_temporary) {
    return RunAsOrdinaryUser([&] {
      try {
        SafeFileWriter writer(target, no_temporary);
        writer.Write("new");
        writer.Commit();
        return 0;
      } catch (const EFCreateError& e) {
        return std::string(e.what()) == "Cannot create file \"" + target + "\". Permission denied"
                   ? 10
                   : 11;
      } catch (...) {
        return 12;
      }
    });
  };
  const int refused = write(SafeFileWriter::NoTemporary::kFail);
  // GTEST_SKIP returns at once, so the folder gets its write permission back first; without it an
  // ordinary user could not remove part.nc from the folder.
  if (refused < 0) {
    ::chmod(folder.c_str(), 0755);
    GTEST_SKIP() << "cannot run a child process as an ordinary user";
  }
  EXPECT_EQ(refused, 10);
  EXPECT_EQ(ReadFile(target), "original");
  // The window's choice writes the target in place.
  EXPECT_EQ(write(SafeFileWriter::NoTemporary::kRewriteTarget), 0);
  EXPECT_EQ(ReadFile(target), "new");
  ::chmod(folder.c_str(), 0755);
}

TEST_F(WorkingTextFiles, FullDiskIsAWriteErrorNeverASuccess) {
  // Opening /dev/full succeeds and writing to it fails with "no space left", so the save gets past
  // creation and has to report the later failure.
  WorkingText text;
  text.ReplaceText("G0\r\n");
  EXPECT_EQ(FailureOf<EWriteError>([&] { kvt7::testing::SaveToFile(text, "/dev/full"); }),
            "Stream write error");
}

TEST_F(WorkingTextFiles, SaveReplacesTheFileWholeAndKeepsItsMode) {
  // The old content is 15 bytes and the new one 5, so an overwrite that did not shorten the file
  // would leave old bytes at its end.
  WriteFile(dir_.File("part.nc"), "old old old old");
  ::chmod(dir_.File("part.nc").c_str(), 0640);
  // Saving goes through the link. A rename onto the link's own name would put a plain file there
  // and leave part.nc old, so the checks below look at both names.
  std::filesystem::create_symlink(dir_.File("part.nc"), dir_.File("link.nc"));
  WorkingText text;
  text.ReplaceText("new\r\n");
  kvt7::testing::SaveToFile(text, dir_.File("link.nc"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.nc")));
  EXPECT_EQ(ReadFile(dir_.File("part.nc")), "new\r\n");
  struct stat info {};
  ::stat(dir_.File("part.nc").c_str(), &info);
  // st_mode also holds the file type; the mask leaves only the permission bits for the comparison.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    ++entries;
  }
  // The two entries are part.nc and link.nc.
  EXPECT_EQ(entries, 2);
}
#endif

// A working text over a document that another part of the program holds
// (the text box): its replacements become undo steps there, and the
// observer hears of each one in order; what changes nothing tells nothing.
struct Heard final : WorkingText::Observer {
  std::vector<std::string> events;
  // Borrowed, not owned. It must be set before the first replacement, since Held reads through it.
  const TextDocument* document = nullptr;
  void CodePageTaken(CodePage cp) override {
    events.push_back(cp == CodePage::kUtf8 ? "utf8" : "other code page");
  }
  // The document's bytes are copied into the event at the moment of the call. The list therefore
  // proves not just the order of the calls but also that Replacing comes before the document
  // changes and Replaced after it.
  void Replacing() override { events.push_back("replacing " + std::string(Held())); }
  void Replaced() override { events.push_back("replaced " + std::string(Held())); }
  std::string Held() const {
    std::string bytes;
    document->store().CopyTo(0, document->store().size(), bytes);
    return bytes;
  }
};

TEST_F(WorkingTextFiles, OverASharedDocumentReplacementsAreUndoStepsThere) {
  TextDocument document("G0\r\n");
  Heard heard;
  heard.document = &document;
  // The text starts with what the document already holds, without a load or a replacement. The
  // capacity of 64 is what the 65 bytes further down exceed by one.
  WorkingText text(document, CodePage::kGbk936, 64, &heard);
  EXPECT_EQ(text.LineCount(), 1u);
  EXPECT_FALSE(text.ReplaceText("G0\n"));  // the same text once normalised
  EXPECT_TRUE(text.ReplaceText(std::string("G1\r\nG2")));
  EXPECT_EQ(text.Line(1), "G2");
  WriteFile(dir_.File("utf8.nc"), "(\xE5\x88\x80)\nG3\n");
  // The bytes E5 88 80 are one UTF-8 character. The new code page is announced between Replacing
  // and Replaced, so an observer already knows it when it is told of the new bytes.
  EXPECT_EQ(kvt7::testing::LoadFromFileDetectingCodePage(text, dir_.File("utf8.nc")),
            CodePage::kUtf8);
  EXPECT_EQ(text.code_page(), CodePage::kUtf8);
  EXPECT_EQ(heard.events,
            (std::vector<std::string>{"replacing G0\r\n", "replaced G1\r\nG2", "replacing G1\r\nG2",
                                      "utf8", "replaced (\xE5\x88\x80)\r\nG3\r\n"}));
  // Failures tell nothing and change nothing.
  heard.events.clear();
  EXPECT_THROW(kvt7::testing::LoadFromFile(text, dir_.File("missing.nc")), EFOpenError);
  EXPECT_THROW(text.ReplaceText(std::string(65, 'x')), EInvalidOperation);
  EXPECT_EQ(heard.events, std::vector<std::string>{});
  // Undoing on the document shows through the text at once, because both use the same content. Two
  // undos bring back "G0\r\n" and leave none, which shows that the unchanged replacement and the
  // two failures added no step.
  ASSERT_TRUE(document.Undo());
  EXPECT_EQ(text.Text(), "G1\r\nG2");
  ASSERT_TRUE(document.Undo());
  EXPECT_EQ(text.Text(), "G0\r\n");
  EXPECT_FALSE(document.CanUndo());
}

}  // namespace
}  // namespace kvt7
