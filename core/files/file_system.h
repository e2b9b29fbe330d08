// The file layer: the few operations on files and folders that reading a
// program and saving one safely need, behind one interface with a backend per
// system. InputFile and SafeFileWriter (file_io.h) are portable logic on top
// of it; nothing above this interface calls the system's file functions.
//
// - Handles are opaque (a descriptor on POSIX, a HANDLE on Windows).
// - Every operation returns a FileError; its `text` is the system's own text
//   for the failure (strerror, FormatMessageW), trimmed as SystemErrorText
//   trims it, so that messages name the system's reason on every system.
// - An interrupted call (EINTR) is reported as kInterrupted and retried by the
//   caller, so that a fault injected as EINTR takes the same path as a real one.
// - The active backend can be replaced for a scope (ScopedFileSystem): this is
//   the seam through which tests inject failures (testing/fault_file_system.h).
//
// Saving a file uses the operations in this order (see SafeFileWriter):
//   OpenExistingForWrite(target)       may the target be written? (a missing
//                                      one: StatPath tells a new target from
//                                      a link that leads nowhere)
//   StatPath, RealPath                 a link's destination is written
//   CreateUnnamedTemporary(folder)     a file with no name in the target's
//     or CreateNew(folder/.kvt7XXXXXXXXXXXX.tmp)  folder; a killed run leaves
//                                      nothing (the name is short, so that
//                                      it fits wherever the target's does)
//   SetOwner, CopyAttributes           owner, group, mode and extended
//                                      attributes (the access control list)
//                                      of the replaced file; Close(target)
//   Write...
//   SyncData(temporary)                its bytes on the disk before any rename
//     (a batch: StartSync per file, then SyncData of many files at once)
//   LinkUnnamed(temporary, name)       an unnamed temporary gets its name:
//                                      a new target's own, else a hidden one
//   Close(temporary)
//   Rename(temporary, target)          replaces the target in one step
//   SyncFolder(folder)                 the new name on the disk
// A target that no new file can replace whole (its folder takes none, its
// owner, group or access control list cannot be given to one, it has more
// than one name) is written in place when the caller allows it:
//   Reserve(target, new size)          room for the new bytes before the first
//     or Seek, Write zeros, SyncData   old byte changes (where nothing can be
//                                      reserved: the file grown past its old
//                                      end only, with zeros, and flushed)
//   Seek(0), Write..., Resize(size), SyncData, Close
// A Windows backend creates named temporaries only (CreateUnnamedTemporary:
// kUnsupported), replaces with ReplaceFileW or MoveFileExW, flushes with
// FlushFileBuffers, and has SyncFolder as a no-op (MOVEFILE_WRITE_THROUGH).
// SyncData may be called from several threads at once for different files.
// The file search lists folders (ListFolder) and stats names (StatPath)
// through the layer too, and the messages take absolute names and the texts
// of error numbers from it, so that a replaced layer reaches them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kvt7 {

// An open file. Opaque: only the backend that opened it reads `value`.
struct FileHandle {
  std::intptr_t value = -1;
  bool IsOpen() const { return value != -1; }
};

// A failure of one operation; code 0 is success.
struct FileError {
  enum class Kind : std::uint8_t {
    kNone,
    kOther,
    kInterrupted,  // EINTR: the caller retries
    kExists,       // the name is taken
    kNotFound,     // the name (or a folder on its way) does not exist
    kDenied,       // no permission (EACCES, EPERM)
    kUnsupported,  // the operation is not offered here (no unnamed temporary)
  };
  Kind kind = Kind::kNone;
  int code = 0;      // errno on POSIX, GetLastError() on Windows
  std::string text;  // the system's text for `code`, trimmed

  explicit operator bool() const { return kind != Kind::kNone; }
};

// The program's standard streams, as StatStandardStream names them.
enum class StandardStream : std::uint8_t { kInput, kOutput };

// What stat tells about a file.
struct FileInfo {
  enum class Type : std::uint8_t { kRegular, kFolder, kLink, kOther };
  Type type = Type::kOther;
  std::uint64_t size = 0;
  // Identity: device and inode on POSIX, volume serial and file index on Windows.
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::int64_t modified_ns = 0;  // last modification, nanoseconds since an epoch
  // Owner and permissions where the system has them (copied, never read above).
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  // The number of names (hard links) the file has.
  std::uint32_t links = 1;

  bool SameFile(const FileInfo& other) const {
    return volume == other.volume && index == other.index;
  }
  // Same file with the same size and modification time: nothing was written
  // in between. (The change time is not compared: it moves also when the file
  // loses its name to a replacement, which leaves its bytes as they were.)
  bool Unchanged(const FileInfo& other) const {
    return SameFile(other) && size == other.size && modified_ns == other.modified_ns;
  }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens for reading without waiting (a FIFO does not block the open), and
  // tells what it is. A regular file is left in blocking mode; a folder fails
  // with the system's error for it.
  virtual FileError OpenRead(const std::string& path, FileHandle& file, FileInfo& info) = 0;
  // Opens an existing file for writing without emptying it or waiting.
  // A regular file or device is then left in blocking mode.
  virtual FileError OpenExistingForWrite(const std::string& path, FileHandle& file,
                                         FileInfo& info) = 0;
  // Creates `path`, which must not exist, for writing, with the permissions
  // of a new file (the caller copies those of a replaced file before writing).
  virtual FileError CreateNew(const std::string& path, FileHandle& file) = 0;
  // Creates a file without a name in `folder` (O_TMPFILE), with the
  // permissions of a new file; kUnsupported where none is offered.
  virtual FileError CreateUnnamedTemporary(const std::string& folder, FileHandle& file) = 0;
  // Gives an unnamed temporary file the name `path`, which must not exist.
  virtual FileError LinkUnnamed(FileHandle file, const std::string& path) = 0;

  // Reads up to `capacity` bytes; `got` 0 at the end.
  virtual FileError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& got) = 0;
  // Writes up to `size` bytes; `done` may be less than `size`.
  // Moves the read position to `offset` bytes from the start.
  virtual FileError Seek(FileHandle file, std::uint64_t offset) = 0;
  // Maps `size` bytes of `file` from `offset` (a multiple of 64 KiB) into
  // memory for reading, with their pages made present at once; `data` is
  // where they start. Fails with kUnsupported where files are not mapped
  // (the caller reads them). See mapped_reads.h for a file shortened
  // while it is mapped.
  virtual FileError Map(FileHandle file, std::uint64_t offset, std::size_t size,
                        const char*& data) = 0;
  // Ends a mapping that Map made.
  virtual void Unmap(const char* data, std::size_t size) = 0;
  virtual FileError Write(FileHandle file, const char* bytes, std::size_t size,
                          std::size_t& done) = 0;
  // Cuts the file to `size` bytes, or grows it to them with zeros.
  virtual FileError Resize(FileHandle file, std::uint64_t size) = 0;
  // Reserves room on the disk for the file's first `size` bytes without
  // changing its size or its bytes, so that writing them cannot fail for want
  // of room; kUnsupported where the file system reserves nothing. A failure
  // (a full disk) keeps no part of the room it took, and the file's bytes and
  // modification time stay as they were.
  virtual FileError Reserve(FileHandle file, std::uint64_t size) = 0;
  // Gives back the room that Reserve took past the file's end; its size and
  // bytes stay as they are, its modification time is set back to the one in
  // `was` (Reserve itself may move it).
  virtual FileError ReleaseReserved(FileHandle file, const FileInfo& was) = 0;
  // Starts writing the file's data to the disk without waiting for it.
  virtual FileError StartSync(FileHandle file) = 0;
  // Writes the file's data (and the size) to the disk and waits.
  virtual FileError SyncData(FileHandle file) = 0;
  // Closes the handle; it is closed even when an error is reported.
  virtual FileError Close(FileHandle& file) = 0;

  virtual FileError Stat(FileHandle file, FileInfo& info) = 0;
  // Stat of a name; a link is followed unless `follow_link` is false.
  virtual FileError StatPath(const std::string& path, bool follow_link, FileInfo& info) = 0;
  // Stat of the program's standard input or output as it was handed over
  // (a redirected file tells its identity; a pipe or a console is kOther).
  virtual FileError StatStandardStream(StandardStream stream, FileInfo& info) = 0;
  // The name with every link resolved (the file that is really written).
  virtual FileError RealPath(const std::string& path, std::string& real) = 0;
  // Gives `file` the owner and group in `from` (of the file it replaces)
  // where it has others; kDenied where the system does not let them be given.
  virtual FileError SetOwner(FileHandle file, const FileInfo& from) = 0;
  // Gives `file` the permissions and the extended attributes of `source`
  // (the file it replaces, whose stat is `from`), and takes from `file` those
  // that `source` lacks. Fails only when an attribute that holds access rules
  // (an access control list) cannot be given or taken; others that the system
  // refuses (privileged ones) are left as they are.
  virtual FileError CopyAttributes(FileHandle file, FileHandle source, const FileInfo& from) = 0;

  // Renames `from` to `to`, replacing `to` in one step if it exists.
  virtual FileError Rename(const std::string& from, const std::string& to) = 0;
  virtual FileError Remove(const std::string& path) = 0;
  // Writes a folder's entries to the disk (a no-op where renames are
  // written through by themselves).
  virtual FileError SyncFolder(const std::string& folder) = 0;
  // Calls `visit` with each name in `folder`, "." and ".." left out.
  virtual FileError ListFolder(const std::string& folder,
                               const std::function<void(std::string_view)>& visit) = 0;

  // The error for a system error code, with its kind and the system's text.
  virtual FileError ErrorFromCode(int code) const = 0;
  // The system's text for a C library error number (errno), trimmed as
  // TrimSystemText trims it (system_errors.h).
  virtual std::string ErrorNumberText(int error_number) const = 0;
  // `name` made absolute against the current folder as AbsoluteFileName
  // (paths.h) describes it.
  virtual std::string AbsoluteName(std::string_view name) const = 0;
  // The folder that holds `path` ("." for a bare name); both '/' and the
  // system's own separators count.
  virtual std::string FolderOf(const std::string& path) const = 0;
  // The last part of `path`, after its folder.
  virtual std::string BaseName(const std::string& path) const = 0;
  // `folder` joined with a bare `name`.
  virtual std::string Join(const std::string& folder, const std::string& name) const = 0;
};

// Repeats an operation of the file layer that the system interrupted before
// it did anything; returns the first other outcome.
template <class Operation>
FileError Retrying(Operation&& operation) {
  for (;;) {
    FileError error = operation();
    if (error.kind != FileError::Kind::kInterrupted) return error;
  }
}

// The system's own file layer.
FileSystem& SystemFileSystem();
// The layer used by InputFile and SafeFileWriter: the system's unless a
// ScopedFileSystem is in force.
FileSystem& ActiveFileSystem();

// Makes `layer` the active file layer for its lifetime (tests). Not thread-safe:
// set it before the work that uses it starts.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& layer);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace kvt7
