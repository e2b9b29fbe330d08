// The POSIX backend of the file layer (Linux and the other Unix systems).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/files/file_system.h"
#include "core/files/system_errors.h"

namespace kvt7 {

namespace {

int Fd(FileHandle file) { return static_cast<int>(file.value); }

std::string ErrorText(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be the buffer.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  std::string_view view(text);
  if (view.size() > 256) view = view.substr(0, 256);
  return TrimSystemText(view);
}

// The current folder, or "" when it cannot be told.
std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string Absolute(std::string_view name) {
  std::string joined;
  if (name.empty() || name.front() != '/') {
    joined = CurrentFolder();
    joined += '/';
  }
  joined.append(name);

  // Fold the path's components.
  std::vector<std::string_view> parts;
  std::string_view rest(joined);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const std::string_view part : parts) {
    result += '/';
    result.append(part);
  }
  if (result.empty()) result.push_back('/');
  if (!name.empty() && name.back() == '/' && result != "/") result += '/';
  return result;
}

FileError Failure(int code) {
  FileError error;
  switch (code) {
    case EINTR:
      error.kind = FileError::Kind::kInterrupted;
      break;
    case EEXIST:
      error.kind = FileError::Kind::kExists;
      break;
    case ENOENT:
      error.kind = FileError::Kind::kNotFound;
      break;
    case EACCES:
    case EPERM:
      error.kind = FileError::Kind::kDenied;
      break;
    case EOPNOTSUPP:
    case EISDIR:  // an old kernel that does not know O_TMPFILE
    case ENOSYS:
      error.kind = FileError::Kind::kUnsupported;
      break;
    default:
      error.kind = FileError::Kind::kOther;
      break;
  }
  error.code = code;
  error.text = ErrorText(code);
  return error;
}

FileError LastFailure() { return Failure(errno); }

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Fill(const struct stat& s, FileInfo& info) {
  info.type = S_ISREG(s.st_mode)   ? FileInfo::Type::kRegular
              : S_ISDIR(s.st_mode) ? FileInfo::Type::kFolder
              : S_ISLNK(s.st_mode) ? FileInfo::Type::kLink
                                   : FileInfo::Type::kOther;
  info.size = static_cast<std::uint64_t>(s.st_size);
  info.volume = static_cast<std::uint64_t>(s.st_dev);
  info.index = static_cast<std::uint64_t>(s.st_ino);
  info.modified_ns = Nanoseconds(s.st_mtim);
  info.mode = static_cast<std::uint32_t>(s.st_mode);
  info.owner = static_cast<std::uint32_t>(s.st_uid);
  info.group = static_cast<std::uint32_t>(s.st_gid);
}

// Opens without waiting, stats, and leaves a regular file or device blocking.
FileError OpenAndStat(const std::string& path, int flags, FileHandle& file, FileInfo& info) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return LastFailure();
  struct stat s {};
  if (::fstat(fd, &s) != 0) {
    const FileError error = LastFailure();
    ::close(fd);
    return error;
  }
  Fill(s, info);
  if (S_ISREG(s.st_mode) || S_ISCHR(s.st_mode) || S_ISBLK(s.st_mode)) {
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode >= 0) ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK);
  }
  file.value = fd;
  return {};
}

class PosixFileSystem final : public FileSystem {
 public:
  FileError OpenRead(const std::string& path, FileHandle& file, FileInfo& info) override {
    FileError error = OpenAndStat(path, O_RDONLY, file, info);
    if (!error && info.type == FileInfo::Type::kFolder) {
      ::close(Fd(file));
      file.value = -1;
      error = Failure(EISDIR);
    }
    return error;
  }

  FileError OpenExistingForWrite(const std::string& path, FileHandle& file,
                                 FileInfo& info) override {
    return OpenAndStat(path, O_WRONLY, file, info);
  }

  FileError CreateNew(const std::string& path, FileHandle& file) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return LastFailure();
    file.value = fd;
    return {};
  }

  FileError CreateUnnamedTemporary(const std::string& folder, FileHandle& file) override {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return LastFailure();
    file.value = fd;
    return {};
#else
    (void)folder;
    (void)file;
    return Failure(EOPNOTSUPP);
#endif
  }

  FileError LinkUnnamed(FileHandle file, const std::string& path) override {
    // Through /proc: linking the descriptor itself (AT_EMPTY_PATH) needs a
    // capability that an ordinary user does not have.
    const std::string self = "/proc/self/fd/" + std::to_string(Fd(file));
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      return LastFailure();
    }
    return {};
  }

  FileError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& got) override {
    got = 0;
    const ssize_t n = ::read(Fd(file), buffer, capacity);
    if (n < 0) return LastFailure();
    got = static_cast<std::size_t>(n);
    return {};
  }

  FileError Seek(FileHandle file, std::uint64_t offset) override {
    if (::lseek(Fd(file), static_cast<off_t>(offset), SEEK_SET) < 0) return LastFailure();
    return {};
  }

  FileError Write(FileHandle file, const char* bytes, std::size_t size,
                  std::size_t& done) override {
    done = 0;
    const ssize_t n = ::write(Fd(file), bytes, size);
    if (n < 0) return LastFailure();
    done = static_cast<std::size_t>(n);
    return {};
  }

  FileError Truncate(FileHandle file) override {
    return ::ftruncate(Fd(file), 0) == 0 ? FileError{} : LastFailure();
  }

  FileError StartSync(FileHandle file) override {
#ifdef SYNC_FILE_RANGE_WRITE
    if (::sync_file_range(Fd(file), 0, 0, SYNC_FILE_RANGE_WRITE) != 0) return LastFailure();
#else
    (void)file;
#endif
    return {};
  }

  FileError SyncData(FileHandle file) override {
    return ::fdatasync(Fd(file)) == 0 ? FileError{} : LastFailure();
  }

  FileError Close(FileHandle& file) override {
    const int fd = Fd(file);
    file.value = -1;
    // The descriptor is released even when close reports an error; EINTR
    // here is not retried (the descriptor may already be reused).
    if (::close(fd) != 0 && errno != EINTR) return LastFailure();
    return {};
  }

  FileError Stat(FileHandle file, FileInfo& info) override {
    struct stat s {};
    if (::fstat(Fd(file), &s) != 0) return LastFailure();
    Fill(s, info);
    return {};
  }

  FileError StatPath(const std::string& path, bool follow_link, FileInfo& info) override {
    struct stat s {};
    const int result = follow_link ? ::stat(path.c_str(), &s) : ::lstat(path.c_str(), &s);
    if (result != 0) return LastFailure();
    Fill(s, info);
    return {};
  }

  FileError StatStandardStream(StandardStream stream, FileInfo& info) override {
    const int fd = stream == StandardStream::kInput ? STDIN_FILENO : STDOUT_FILENO;
    struct stat s {};
    if (::fstat(fd, &s) != 0) return LastFailure();
    Fill(s, info);
    return {};
  }

  FileError RealPath(const std::string& path, std::string& real) override {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return LastFailure();
    real = resolved;
    std::free(resolved);
    return {};
  }

  FileError CopyAttributes(FileHandle file, const FileInfo& from) override {
    // The owner can only be kept by root or when it is already ours; a
    // failure to keep it is not a failure of the save.
    if (from.owner != ::geteuid() || from.group != ::getegid()) {
      (void)::fchown(Fd(file), from.owner, from.group);
    }
    if (::fchmod(Fd(file), from.mode & 07777) != 0) return LastFailure();
    return {};
  }

  FileError Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? FileError{} : LastFailure();
  }

  FileError Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? FileError{} : LastFailure();
  }

  FileError SyncFolder(const std::string& folder) override {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastFailure();
    FileError error;
    if (::fsync(fd) != 0) error = LastFailure();
    ::close(fd);
    return error;
  }

  FileError ListFolder(const std::string& folder,
                       const std::function<void(std::string_view)>& visit) override {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return LastFailure();
    // readdir gives NULL both at the end and on a failure; errno tells them
    // apart: a listing that broke off is a failure, not a shorter folder.
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir.get());
      if (entry == nullptr) break;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      visit(name);
    }
    if (errno != 0) return LastFailure();
    return {};
  }

  FileError ErrorFromCode(int code) const override { return Failure(code); }
  std::string ErrorNumberText(int error_number) const override { return ErrorText(error_number); }
  std::string AbsoluteName(std::string_view name) const override { return Absolute(name); }

  std::string FolderOf(const std::string& path) const override {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
  }

  std::string BaseName(const std::string& path) const override {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  std::string Join(const std::string& folder, const std::string& name) const override {
    if (folder.empty() || folder == ".") return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem layer;
  return layer;
}

}  // namespace kvt7
