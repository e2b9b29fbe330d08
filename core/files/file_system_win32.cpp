// The Win32 backend of the file layer. Names are UTF-8 and reach the system
// as wide names (absolute, in the \\?\ form when long); both '\' and '/'
// separate folders.
//
// Sharing: a file being read may be read by others but not written or
// removed; a temporary file being written is open to nobody else. The probe
// handle on an existing target lets others read; when our own input (or
// anyone's) holds the target without sharing writes, the probe falls back to
// a handle on the target's attributes and refuses a read-only file itself.
// Replacing: ReplaceFileW for an existing target, so that its attributes and
// its access control list stay, else MoveFileExW; the caller closes every
// handle on both files first and flushes the temporary file before. The
// owner is not given to the temporary file (SetOwner does nothing): the
// replaced file's access control list, which ReplaceFileW keeps, says who may
// do what. A target with more than one name (nNumberOfLinks) is rewritten in
// place by the caller, its room reserved as its allocation size.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/files/file_system.h"
#include "core/files/system_errors.h"
#include "core/files/win32_text.h"

namespace kvt7 {

namespace {

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

FileHandle Wrap(HANDLE handle) { return FileHandle{reinterpret_cast<std::intptr_t>(handle)}; }

FileError Failure(DWORD code) {
  FileError error;
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      error.kind = FileError::Kind::kExists;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      error.kind = FileError::Kind::kNotFound;
      break;
    case ERROR_ACCESS_DENIED:
      error.kind = FileError::Kind::kDenied;
      break;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      error.kind = FileError::Kind::kUnsupported;
      break;
    default:
      error.kind = FileError::Kind::kOther;
      break;
  }
  error.code = static_cast<int>(code);
  error.text = win32::ErrorText(code);
  return error;
}

FileError LastFailure() { return Failure(::GetLastError()); }

std::int64_t Nanoseconds(const FILETIME& t) {
  const std::uint64_t ticks = (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  return static_cast<std::int64_t>(ticks) * 100;  // from 100-nanosecond ticks
}

FileError Fill(HANDLE handle, FileInfo& info) {
  info = FileInfo{};
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return LastFailure();
    info.type = FileInfo::Type::kOther;  // a device (NUL, CON, AUX) or a pipe
    return {};
  }
  BY_HANDLE_FILE_INFORMATION data;
  if (!::GetFileInformationByHandle(handle, &data)) return LastFailure();
  info.type = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileInfo::Type::kFolder
                                                                      : FileInfo::Type::kRegular;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle, &size)) return LastFailure();
  info.size = static_cast<std::uint64_t>(size.QuadPart);
  info.volume = data.dwVolumeSerialNumber;
  info.index = (std::uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow;
  info.modified_ns = Nanoseconds(data.ftLastWriteTime);
  info.mode = data.dwFileAttributes;  // kept for reference; ReplaceFileW keeps them
  info.links = data.nNumberOfLinks;
  return {};
}

// Whether the name's last part is longer than the 255 UTF-16 units that a
// folder entry takes.
bool LastPartTooLong(const std::string& path) {
  const std::wstring wide = win32::Widen(path);
  const std::size_t slash = wide.find_last_of(L"\\/");
  const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  return wide.size() - start > 255;
}

HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
            DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return ::CreateFileW(win32::SystemPath(path).c_str(), access, share, nullptr, disposition, flags,
                       nullptr);
}

FileError OpenAndStat(HANDLE handle, FileHandle& file, FileInfo& info) {
  if (handle == INVALID_HANDLE_VALUE) return LastFailure();
  const FileError error = Fill(handle, info);
  if (error) {
    ::CloseHandle(handle);
    return error;
  }
  file = Wrap(handle);
  return {};
}

// A read-only file is refused as Windows refuses to open it for writing
// (wine running as root opens it all the same).
FileError RefuseReadOnly(FileError error, FileHandle& file, const FileInfo& info) {
  if (error || info.type != FileInfo::Type::kRegular ||
      (info.mode & FILE_ATTRIBUTE_READONLY) == 0) {
    return error;
  }
  ::CloseHandle(Handle(file));
  file = {};
  return Failure(ERROR_ACCESS_DENIED);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The length of the root that a name starts with: "C:\", "C:", "\", "\\server\share\".
std::size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    std::size_t end = 2;
    for (int part = 0; part < 2 && end < path.size(); ++part) {
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      if (end < path.size()) ++end;
    }
    return end;
  }
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

class Win32FileSystem final : public FileSystem {
 public:
  FileError OpenRead(const std::string& path, FileHandle& file, FileInfo& info) override {
    // A folder is refused by the system itself (access denied).
    return OpenAndStat(Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN),
                       file, info);
  }

  FileError OpenExistingForWrite(const std::string& path, FileHandle& file,
                                 FileInfo& info) override {
    // A last part longer than a folder entry may be names no file that can
    // exist. Windows says so when it is opened; wine answers "not found",
    // which took it for a new target whose name failed only when the
    // finished file was given it.
    if (LastPartTooLong(path)) return Failure(ERROR_FILENAME_EXCED_RANGE);
    HANDLE handle = Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION) {
      return RefuseReadOnly(OpenAndStat(handle, file, info), file, info);
    }
    // Open elsewhere without shared writing (our own input when a file is
    // converted in place): hold the attributes only, and refuse a read-only
    // file as the system would. The replacement at the end fails by itself
    // if the file is still held then.
    handle = Open(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    return RefuseReadOnly(OpenAndStat(handle, file, info), file, info);
  }

  FileError CreateNew(const std::string& path, FileHandle& file) override {
    const HANDLE handle = Open(path, GENERIC_WRITE, 0, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) return LastFailure();
    file = Wrap(handle);
    return {};
  }

  FileError CreateUnnamedTemporary(const std::string&, FileHandle&) override {
    return Failure(ERROR_NOT_SUPPORTED);
  }

  FileError LinkUnnamed(FileHandle, const std::string&) override {
    return Failure(ERROR_NOT_SUPPORTED);
  }

  FileError Seek(FileHandle file, std::uint64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(Handle(file), to, nullptr, FILE_BEGIN)) return LastFailure();
    return {};
  }

  FileError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& got) override {
    got = 0;
    DWORD n = 0;
    const DWORD asked = capacity > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(capacity);
    if (!::ReadFile(Handle(file), buffer, asked, &n, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) return {};
      return LastFailure();
    }
    got = n;
    return {};
  }

  // Files are read, not mapped, here: a view of a file that shrinks or fails
  // underneath would need structured exception handling around every reader.
  FileError Map(FileHandle, std::uint64_t, std::size_t, const char*&) override {
    return Failure(ERROR_NOT_SUPPORTED);
  }
  void Unmap(const char*, std::size_t) override {}

  FileError Write(FileHandle file, const char* bytes, std::size_t size,
                  std::size_t& done) override {
    done = 0;
    DWORD n = 0;
    const DWORD asked = size > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(size);
    if (!::WriteFile(Handle(file), bytes, asked, &n, nullptr)) return LastFailure();
    done = n;
    return {};
  }

  FileError Resize(FileHandle file, std::uint64_t size) override {
    // The file pointer is kept where it was.
    LARGE_INTEGER zero{};
    LARGE_INTEGER was{};
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(Handle(file), zero, &was, FILE_CURRENT) ||
        !::SetFilePointerEx(Handle(file), to, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(Handle(file)) ||
        !::SetFilePointerEx(Handle(file), was, nullptr, FILE_BEGIN)) {
      return LastFailure();
    }
    return {};
  }

  FileError Reserve(FileHandle file, std::uint64_t size) override {
    // An allocation below the end of the file would cut it.
    LARGE_INTEGER end{};
    if (!::GetFileSizeEx(Handle(file), &end)) return LastFailure();
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart =
        std::max(static_cast<LONGLONG>(size), static_cast<LONGLONG>(end.QuadPart));
    if (!::SetFileInformationByHandle(Handle(file), FileAllocationInfo, &allocation,
                                      sizeof allocation)) {
      const DWORD error = ::GetLastError();
      // A file system that takes no allocation size.
      if (error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION) {
        return Failure(ERROR_NOT_SUPPORTED);
      }
      return Failure(error);
    }
    return {};
  }

  FileError ReleaseReserved(FileHandle file, const FileInfo&) override {
    LARGE_INTEGER end{};
    if (!::GetFileSizeEx(Handle(file), &end)) return LastFailure();
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize = end;
    if (!::SetFileInformationByHandle(Handle(file), FileAllocationInfo, &allocation,
                                      sizeof allocation)) {
      return LastFailure();
    }
    return {};
  }

  FileError StartSync(FileHandle) override { return {}; }

  FileError SyncData(FileHandle file) override {
    return ::FlushFileBuffers(Handle(file)) ? FileError{} : LastFailure();
  }

  FileError Close(FileHandle& file) override {
    const HANDLE handle = Handle(file);
    file = {};
    return ::CloseHandle(handle) ? FileError{} : LastFailure();
  }

  FileError Stat(FileHandle file, FileInfo& info) override { return Fill(Handle(file), info); }

  FileError StatPath(const std::string& path, bool follow_link, FileInfo& info) override {
    // No data access: works on folders (backup semantics) and on files that
    // others hold without sharing.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        Open(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, flags);
    if (handle == INVALID_HANDLE_VALUE) return LastFailure();
    const FileError error = Fill(handle, info);
    if (!error && !follow_link && (info.mode & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      info.type = FileInfo::Type::kLink;
    }
    ::CloseHandle(handle);
    return error;
  }

  FileError StatStandardStream(StandardStream stream, FileInfo& info) override {
    const HANDLE handle =
        ::GetStdHandle(stream == StandardStream::kInput ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE) return LastFailure();
    if (handle == nullptr) return Failure(ERROR_INVALID_HANDLE);  // no such stream
    return Fill(handle, info);
  }

  FileError RealPath(const std::string& path, std::string& real) override {
    const HANDLE handle = Open(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return LastFailure();
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = 0;
    for (;;) {
      length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length < name.size()) break;
      name.resize(length + 1);
    }
    const FileError error = length == 0 ? LastFailure() : FileError{};
    ::CloseHandle(handle);
    if (error) return error;
    name.resize(length);
    // Without the \\?\ prefix where the name is short enough to need none.
    if (name.size() < MAX_PATH + 4 && name.starts_with(L"\\\\?\\UNC\\")) {
      name = L"\\\\" + name.substr(8);
    } else if (name.size() < MAX_PATH + 4 && name.starts_with(L"\\\\?\\")) {
      name = name.substr(4);
    }
    real = win32::Narrow(name);
    return {};
  }

  FileError SetOwner(FileHandle, const FileInfo&) override { return {}; }

  FileError CopyAttributes(FileHandle file, FileHandle, const FileInfo& from) override {
    // ReplaceFileW keeps the replaced file's access control list; the
    // attributes are given here too, in case a replacement keeps none.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (from.mode & kKept) != 0 ? from.mode & kKept : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(Handle(file), FileBasicInfo, &basic, sizeof basic)) {
      return LastFailure();
    }
    return {};
  }

  FileError Rename(const std::string& from, const std::string& to) override {
    const std::wstring source = win32::SystemPath(from);
    const std::wstring target = win32::SystemPath(to);
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // ReplaceFileW removes the target: one that another program holds
      // without sharing its removal is reported before any step is taken.
      const HANDLE held = ::CreateFileW(
          target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (held == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION) {
        return LastFailure();
      }
      if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
      if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr)) {
        return {};
      }
      const DWORD error = ::GetLastError();
      // The target went away meanwhile, or was removed but the new file was
      // not put in its place: move it there.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
        return Failure(error);
      }
    }
    if (!::MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastFailure();
    }
    return {};
  }

  FileError Remove(const std::string& path) override {
    return ::DeleteFileW(win32::SystemPath(path).c_str()) ? FileError{} : LastFailure();
  }

  FileError SyncFolder(const std::string&) override {
    return {};  // MOVEFILE_WRITE_THROUGH; ReplaceFileW offers nothing more
  }

  FileError ListFolder(const std::string& folder,
                       const std::function<void(std::string_view)>& visit) override {
    std::wstring pattern = win32::SystemPath(folder);
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      // A folder without entries (a drive's empty root) is no failure.
      return ::GetLastError() == ERROR_FILE_NOT_FOUND ? FileError{} : LastFailure();
    }
    // The search is closed however the visit ends, a throw included.
    const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(search, &::FindClose);
    do {
      const std::wstring_view name(entry.cFileName);
      if (name == L"." || name == L"..") continue;
      visit(win32::Narrow(name));
    } while (::FindNextFileW(search, &entry));
    // FindNextFileW fails at the end too; any other failure broke the
    // listing off.
    if (::GetLastError() != ERROR_NO_MORE_FILES) return LastFailure();
    return {};
  }

  FileError ErrorFromCode(int code) const override { return Failure(static_cast<DWORD>(code)); }

  std::string ErrorNumberText(int error_number) const override {
    char buffer[256];
    if (::strerror_s(buffer, sizeof buffer, error_number) != 0) buffer[0] = '\0';
    return TrimSystemText(buffer);
  }

  std::string AbsoluteName(std::string_view name) const override {
    return win32::FullPathName(name);
  }

  std::string FolderOf(const std::string& path) const override {
    const std::size_t root = RootLength(path);
    const std::size_t slash = LastSeparator(path);
    if (slash == std::string::npos || slash < root) return root == 0 ? "." : path.substr(0, root);
    return path.substr(0, slash);
  }

  std::string BaseName(const std::string& path) const override {
    const std::size_t slash = LastSeparator(path);
    const std::size_t start = slash == std::string::npos ? RootLength(path) : slash + 1;
    return path.substr(start < path.size() ? start : path.size());
  }

  std::string Join(const std::string& folder, const std::string& name) const override {
    if (folder.empty() || folder == ".") return name;
    const char last = folder.back();
    return IsSeparator(last) || last == ':' ? folder + name : folder + "\\" + name;
  }

 private:
  static constexpr DWORD kMaxTransfer = DWORD{1} << 30;
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem layer;
  return layer;
}

}  // namespace kvt7
