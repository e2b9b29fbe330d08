// The POSIX backend of the file layer (Linux and the other Unix systems).
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string_view>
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

// Cuts a file to the size it has (which gives back the blocks kept past its
// end) and sets its modification time back to `modified`.
FileError GiveBackPastEnd(int fd, const struct timespec& modified) {
  struct stat now {};
  if (::fstat(fd, &now) != 0 || ::ftruncate(fd, now.st_size) != 0) return LastFailure();
  const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
  if (::futimens(fd, times) != 0) return LastFailure();
  return {};
}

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
  info.links = static_cast<std::uint32_t>(s.st_nlink);
}

#ifdef __linux__
// The names of a file's extended attributes; none where the file system
// keeps none.
FileError AttributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> list;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? FileError{} : LastFailure();
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return LastFailure();  // grown meanwhile: again
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::string_view name(list.data() + at);
    if (!name.empty()) names.emplace_back(name);
    at += name.size() + 1;
  }
  return {};
}

FileError AttributeValue(int fd, const std::string& name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return LastFailure();
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return {};
    }
    if (errno != ERANGE) return LastFailure();
  }
}

// The attributes that hold access rules: a file that lost one would be open
// to others than before.
bool HoldsAccessRules(std::string_view name) {
  return name == "system.posix_acl_access" || name == "system.nfs4_acl" || name == "system.richacl";
}
#endif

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

  FileError Map(FileHandle file, std::uint64_t offset, std::size_t size,
                const char*& data) override {
    int flags = MAP_SHARED;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // one call for the window's pages, not a fault for each
#endif
    void* at = ::mmap(nullptr, size, PROT_READ, flags, Fd(file), static_cast<off_t>(offset));
    if (at == MAP_FAILED) return LastFailure();
    data = static_cast<const char*>(at);
    return {};
  }

  void Unmap(const char* data, std::size_t size) override {
    (void)::munmap(const_cast<char*>(data), size);
  }

  FileError Write(FileHandle file, const char* bytes, std::size_t size,
                  std::size_t& done) override {
    done = 0;
    const ssize_t n = ::write(Fd(file), bytes, size);
    if (n < 0) return LastFailure();
    done = static_cast<std::size_t>(n);
    return {};
  }

  FileError Resize(FileHandle file, std::uint64_t size) override {
    return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0 ? FileError{} : LastFailure();
  }

  FileError Reserve(FileHandle file, std::uint64_t size) override {
    if (size == 0) return {};
#ifdef __linux__
    // The blocks past the end are kept beyond it: the size stays the old one.
    struct stat before {};
    if (::fstat(Fd(file), &before) != 0) return LastFailure();
    if (::fallocate(Fd(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
      const FileError failure = LastFailure();
      // A file system may keep the part that it found room for.
      struct stat after {};
      if (::fstat(Fd(file), &after) == 0 && after.st_blocks > before.st_blocks) {
        (void)GiveBackPastEnd(Fd(file), before.st_mtim);
      }
      return failure;
    }
    return {};
#else
    // posix_fallocate would grow the file at once; the caller does that itself.
    (void)file;
    return Failure(EOPNOTSUPP);
#endif
  }

  FileError ReleaseReserved(FileHandle file, const FileInfo& was) override {
#ifdef __linux__
    const timespec modified{static_cast<time_t>(was.modified_ns / 1000000000),
                            static_cast<long>(was.modified_ns % 1000000000)};
    return GiveBackPastEnd(Fd(file), modified);
#else
    (void)file;
    (void)was;
    return {};
#endif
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

  FileError SetOwner(FileHandle file, const FileInfo& from) override {
    struct stat s {};
    if (::fstat(Fd(file), &s) != 0) return LastFailure();
    if (s.st_uid == from.owner && s.st_gid == from.group) return {};
    // Only root gives a file to another user; anyone gives it a group of theirs.
    const uid_t owner = s.st_uid == from.owner ? static_cast<uid_t>(-1) : from.owner;
    if (::fchown(Fd(file), owner, from.group) != 0) return LastFailure();
    return {};
  }

  FileError CopyAttributes(FileHandle file, FileHandle source, const FileInfo& from) override {
    const int fd = Fd(file);
#ifdef __linux__
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (FileError error = AttributeNames(Fd(source), wanted)) return error;
    if (FileError error = AttributeNames(fd, present)) return error;
    // What the new file took from its folder (a default access control list)
    // and the replaced one lacks goes.
    for (const std::string& name : present) {
      if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
      if (::fremovexattr(fd, name.c_str()) != 0 && HoldsAccessRules(name)) return LastFailure();
    }
    std::vector<char> value;
    for (const std::string& name : wanted) {
      FileError error = AttributeValue(Fd(source), name, value);
      if (!error && ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
        error = LastFailure();
      }
      // A privileged attribute (security.*, trusted.*) that an ordinary user
      // may not read or set is left out; access rules may not be.
      if (error && HoldsAccessRules(name)) return error;
    }
#else
    (void)source;
#endif
    // After the access control list, whose mask the group bits then set.
    if (::fchmod(fd, from.mode & 07777) != 0) return LastFailure();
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
