/*
 * Reads regular files and replaces files through a temporary one, on POSIX descriptors. InputFile
 * checks the type at opening and keeps the size found then, which bounds ReadAll. SafeFileWriter
 * settles in its constructor what fd_ refers to: a temporary file beside the target, or the target
 * itself, in which case temporary_ is empty. Write calls follow, then one Commit; without it the
 * destructor calls Abandon. A failed write is kept in write_error_ and makes later Write and
 * Commit calls throw.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "core/errors.h"

namespace kvt7 {

namespace {

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The close may change errno, so callers that still need its value save it first.
void CloseQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The name lies in the target's own folder, so that the rename in Commit does not have to cross
// file systems. For /srv/a.txt it is /srv/.a.txt. followed by 16 characters and .tmp.
std::string TemporaryName(const std::string& target) {
  static std::mt19937_64 generator{std::random_device{}()};
  const std::string folder = FolderOf(target);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  char suffix[17];
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  std::uint64_t bits = generator();
  for (char& c : suffix) {
    c = kDigits[bits & 31];
    bits >>= 5;
  }
  suffix[16] = '\0';
  return (folder == "." && slash == std::string::npos ? std::string() : folder + "/") + "." +
         base + "." + suffix + ".tmp";
}

}  // namespace

// ---------------------------------------------------------------------------

InputFile::InputFile(const std::string& name) : name_(name) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  fd_ = OpenRetrying(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw OpenError(name, SystemErrorText(errno));
  struct stat info {};
  // A constructor that throws gets no destructor call, so each failing path from here on closes
  // fd_ itself.
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    CloseQuietly(fd_);
    throw OpenError(name, SystemErrorText(error));
  }
  if (S_ISDIR(info.st_mode)) {
    CloseQuietly(fd_);
    throw OpenError(name, SystemErrorText(EISDIR));
  }
  if (!S_ISREG(info.st_mode)) {
    CloseQuietly(fd_);
    throw OpenError(name, kNotRegularFileReason);
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  size_ = static_cast<std::size_t>(info.st_size);
}

InputFile::~InputFile() { CloseQuietly(fd_); }

std::size_t InputFile::Read(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw ReadError(name_, SystemErrorText(errno));
  }
}

void InputFile::Seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw ReadError(name_, SystemErrorText(errno));
  }
}

// Reads on from the current position, so after a Read that took bytes it needs Seek(0) first, or
// the count falls short and it throws. Bytes added past size_ since the opening are left out; an
// empty file gives an empty string.
std::string InputFile::ReadAll() {
  std::string text;
  text.resize(size_);
  std::size_t done = 0;
  while (done < size_) {
    const std::size_t got = Read(text.data() + done, size_ - done);
    if (got == 0) break;
    done += got;
  }
  if (done < size_) {
    throw ReadError(name_, "It delivered " + std::to_string(done) + " of its " +
                               std::to_string(size_) + " bytes");
  }
  return text;
}

// ---------------------------------------------------------------------------

SafeFileWriter::SafeFileWriter(const std::string& name, NoTemporary no_temporary)
    : target_(name) {
  // Open the target itself first, without emptying it: this is the test that
  // the target may be written at all (read-only file, folder, missing folder).
  target_fd_ = OpenRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                            0666);
  // O_EXCL succeeds only if this call made the file. That is recorded so that Abandon removes such
  // a target but leaves one that was there before.
  if (target_fd_ >= 0) {
    created_target_ = true;
  } else if (errno == EEXIST) {
    target_fd_ = OpenRetrying(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }
  if (target_fd_ < 0) throw CreateError(name, SystemErrorText(errno));

  struct stat info {};
  if (::fstat(target_fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    // A device or FIFO: write to it directly.
    const int flags = ::fcntl(target_fd_, F_GETFL);
    if (flags >= 0) ::fcntl(target_fd_, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = target_fd_;
    target_fd_ = -1;
    return;
  }

  // Write a link's destination, not the link.
  if (char* real = ::realpath(name.c_str(), nullptr)) {
    target_ = real;
    std::free(real);
  }
  int temporary_error = 0;
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temporary_ = TemporaryName(target_);
    fd_ = OpenRetrying(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                       0600);
    if (fd_ < 0) temporary_error = errno;
    // Only a name that is already taken is worth another try; any other error ends the search.
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    temporary_.clear();
    if (no_temporary == NoTemporary::kFail) {
      Abandon();
      throw CreateError(name, SystemErrorText(temporary_error));
    }
    // The folder takes no new file: empty and write the target in place.
    if (::ftruncate(target_fd_, 0) != 0) {
      const int error = errno;
      Abandon();
      throw CreateError(name, SystemErrorText(error));
    }
    fd_ = target_fd_;
    target_fd_ = -1;
    return;
  }
  // The owner is set before the mode because changing it can clear the set-user-ID and
  // set-group-ID bits. A new target passes on the mode it was created with: under a umask of 022,
  // 0666 became 0644, which replaces the temporary's 0600.
  if (!created_target_) {
    // Keep the owner and permissions of the file that is replaced.
    (void)::fchown(fd_, info.st_uid, info.st_gid);
  }
  (void)::fchmod(fd_, info.st_mode & 07777);
}

SafeFileWriter::~SafeFileWriter() {
  if (!committed_) Abandon();
}

void SafeFileWriter::Write(std::string_view bytes) {
  if (write_error_ != 0) throw EWriteError();
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A write that takes nothing and reports no error is stored as ENOSPC, since zero in
      // write_error_ means no failure.
      write_error_ = done < 0 ? errno : ENOSPC;
      throw EWriteError();
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

void SafeFileWriter::Commit() {
  if (write_error_ != 0) throw EWriteError();
  const int fd = fd_;
  // Cleared before the close, so that Abandon cannot close the same descriptor number a second
  // time.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    write_error_ = errno;
    Abandon();
    throw EWriteError();
  }
  // A target that this writer created is its own empty placeholder. Removing
  // it first means the rename replaces no file, which spares the flush to
  // disk that some file systems start when a file is replaced.
  if (!temporary_.empty() && created_target_) ::unlink(target_.c_str());
  if (!temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    write_error_ = errno;
    Abandon();
    throw EWriteError();
  }
  temporary_.clear();
  CloseQuietly(target_fd_);
  target_fd_ = -1;
  // Without this the destructor would call Abandon, which unlinks a target that this writer
  // created.
  committed_ = true;
}

// Each field is reset once it is dealt with, so a second call, from the destructor after a failed
// Commit, does nothing.
void SafeFileWriter::Abandon() noexcept {
  CloseQuietly(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  CloseQuietly(target_fd_);
  target_fd_ = -1;
  if (created_target_) {
    ::unlink(target_.c_str());
    created_target_ = false;
  }
}

void WriteWholeFile(const std::string& name, std::string_view bytes) {
  SafeFileWriter writer(name);
  writer.Write(bytes);
  writer.Commit();
}

}  // namespace kvt7
