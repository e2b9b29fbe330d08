#include "core/files/file_io.h"

#include <algorithm>
#include <cerrno>
#include <random>

#include "core/files/errors.h"

namespace kvt7 {

namespace {

// A hidden name in `folder` for a temporary file, as short as a name for
// one can be (21 bytes) and independent of the target's name, so that it fits
// wherever the target's does.
std::string TemporaryName(FileSystem& files, const std::string& folder) {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string name = ".kvt7";
  std::uint64_t bits = generator();
  for (int i = 0; i < 12; ++i) {
    name += kDigits[bits & 31];
    bits >>= 5;
  }
  name += ".tmp";
  return files.Join(folder, name);
}

void CloseQuietly(FileSystem& files, FileHandle& file) {
  if (file.IsOpen()) (void)files.Close(file);
}

}  // namespace

// ---------------------------------------------------------------------------

InputFile::InputFile(const std::string& name) : files_(ActiveFileSystem()), name_(name) {
  FileInfo& info = opened_;
  const FileError error = Retrying([&] { return files_.OpenRead(name, file_, info); });
  if (error) throw OpenError(name, error.text);
  if (info.type != FileInfo::Type::kRegular) {
    CloseQuietly(files_, file_);
    throw OpenError(name, kNotRegularFileReason);
  }
  size_ = static_cast<std::size_t>(info.size);
  reads_ = size_ < kMapFrom;  // a small file reads faster than it maps
}

InputFile::~InputFile() {
  Unmap();
  CloseQuietly(files_, file_);
}

void InputFile::Unmap() {
  if (window_ == nullptr) return;
  guard_.reset();
  files_.Unmap(window_, window_size_);
  window_ = nullptr;
}

void InputFile::CheckMappedReads() const {
  if (!guard_ || !guard_->Failed()) return;
  // A page of an unchanged file that could not be read failed on the disk.
  if (!Changed()) throw ReadError(name_, files_.ErrorFromCode(EIO).text);
  throw ReadError(name_, kChangedWhileReadReason);
}

std::string_view InputFile::Next(char* buffer, std::size_t capacity) {
  if (reads_) return std::string_view(buffer, Read(buffer, capacity));
  CheckMappedReads();
  if (next_ >= size_) {
    Unmap();
    CheckUnchanged();
    return {};
  }
  if (window_ == nullptr || next_ < window_offset_ || next_ >= window_offset_ + window_size_) {
    Unmap();
    constexpr std::uint64_t kGranule = std::uint64_t{64} << 10;
    const std::uint64_t wanted = (std::uint64_t{capacity} * 4 + kGranule - 1) / kGranule * kGranule;
    const std::uint64_t offset = next_ / kGranule * kGranule;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size_ - offset));
    const char* data = nullptr;
    // One mapping at a time is guarded on a thread.
    FileError error;
    if (MappedReadGuard::Active()) {
      error.kind = FileError::Kind::kUnsupported;
    } else {
      error = files_.Map(file_, offset, size, data);
    }
    if (error) {
      // Reading serves where mapping does not.
      reads_ = true;
      Seek(next_);
      return std::string_view(buffer, Read(buffer, capacity));
    }
    guard_ = std::make_unique<MappedReadGuard>(data, size);
    window_ = data;
    window_offset_ = offset;
    window_size_ = size;
  }
  const std::uint64_t at = next_ - window_offset_;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, window_size_ - at));
  next_ += n;
  return std::string_view(window_ + at, n);
}

std::size_t InputFile::Read(char* buffer, std::size_t capacity) {
  std::size_t got = 0;
  const FileError error = Retrying([&] { return files_.Read(file_, buffer, capacity, got); });
  if (error) throw ReadError(name_, error.text);
  if (got == 0 && capacity != 0) CheckUnchanged();
  return got;
}

// A file that another program writes while it is read could deliver a mix of
// its old and new bytes. Its size and times are compared at the end with those
// at the opening: a file that was written to (truncated, grown, rewritten) is
// refused. A file replaced by a rename is read whole as it was: the handle
// keeps reading the replaced file, which nobody writes any more.
void InputFile::CheckUnchanged() {
  FileInfo now;
  const FileError error = Retrying([&] { return files_.Stat(file_, now); });
  if (error) throw ReadError(name_, error.text);
  if (!now.Unchanged(opened_)) {
    throw ReadError(name_, kChangedWhileReadReason);
  }
}

bool InputFile::Changed() const noexcept {
  FileInfo now;
  const FileError error = Retrying([&] { return files_.Stat(file_, now); });
  return !error && !now.Unchanged(opened_);
}

void InputFile::Seek(std::uint64_t offset) {
  CheckMappedReads();
  next_ = offset;
  const FileError error = files_.Seek(file_, offset);
  if (error) throw ReadError(name_, error.text);
}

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
  CheckUnchanged();
  return text;
}

// ---------------------------------------------------------------------------

SafeFileWriter::SafeFileWriter(const std::string& name, NoTemporary no_temporary,
                               std::uint64_t size)
    : files_(ActiveFileSystem()), target_(name), size_(size) {
  // Open an existing target without emptying it: this is the test that it may
  // be written at all (a read-only file, a folder's name).
  FileHandle target;
  FileError error =
      Retrying([&] { return files_.OpenExistingForWrite(name, target, target_info_); });
  if (error) {
    if (error.kind != FileError::Kind::kNotFound) throw CreateError(name, error.text);
    // A missing file is a new target, unless the name is a link that leads
    // nowhere (a missing folder on the way makes creating fail below).
    FileInfo link;
    const FileError missing = files_.StatPath(name, false, link);
    if (!missing) throw CreateError(name, error.text);
    if (missing.kind != FileError::Kind::kNotFound) throw CreateError(name, missing.text);
  } else if (target_info_.type != FileInfo::Type::kRegular) {
    // A device or FIFO: write to it directly.
    file_ = target;
    direct_ = true;
    return;
  } else {
    exists_ = true;
    target_file_ = target;
    // Write a link's destination, not the link.
    FileInfo link;
    error = files_.StatPath(name, false, link);
    if (!error && link.type == FileInfo::Type::kLink) error = files_.RealPath(name, target_);
    if (error) {
      Abandon();
      throw CreateError(name, error.text);
    }
  }
  folder_ = files_.FolderOf(target_);
  const std::string not_replaceable = CreateTemporary(name);
  if (!not_replaceable.empty()) {
    if (no_temporary == NoTemporary::kFail) {
      Abandon();
      throw CreateError(name, not_replaceable);
    }
    RewriteInPlace(name);
    return;
  }
  // The target is no longer needed open (some systems refuse to replace an
  // open file; a batch keeps many writers waiting).
  CloseQuietly(files_, target_file_);
}

// Creates the temporary file that is to take the target's place, with what
// the target has. Returns why none can (and has none), or "".
std::string SafeFileWriter::CreateTemporary(const std::string& name) {
  if (exists_ && target_info_.links > 1) return HardLinksReason(target_info_.links);
  FileError error = Retrying([&] { return files_.CreateUnnamedTemporary(folder_, file_); });
  unnamed_ = !error;
  if (error.kind == FileError::Kind::kUnsupported) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      temporary_ = TemporaryName(files_, folder_);
      error = Retrying([&] { return files_.CreateNew(temporary_, file_); });
      if (error.kind != FileError::Kind::kExists) break;
    }
    if (error) temporary_.clear();
  }
  if (error) {
    // Only a folder that refuses new files is worked around; a failing disk
    // (EIO, ENOSPC) would fail the rewrite as well.
    if (exists_ && error.kind == FileError::Kind::kDenied) return error.text;
    Abandon();
    throw CreateError(name, error.text);
  }
  if (!exists_) return {};
  // The owner and group first (giving them clears the set-user-ID and
  // set-group-ID bits), then the permissions and the extended attributes, all
  // before any byte is written.
  error = Retrying([&] { return files_.SetOwner(file_, target_info_); });
  if (error) {
    DropTemporary();
    return std::string(kOwnerNotKeptReason) + ": " + error.text;
  }
  error = Retrying([&] { return files_.CopyAttributes(file_, target_file_, target_info_); });
  if (error) {
    DropTemporary();
    return std::string(kAccessNotKeptReason) + ": " + error.text;
  }
  return {};
}

void SafeFileWriter::DropTemporary() noexcept {
  CloseQuietly(files_, file_);
  if (!temporary_.empty()) {
    (void)files_.Remove(temporary_);
    temporary_.clear();
  }
  unnamed_ = false;
}

// Makes the target itself the file that is written, with room for the new
// bytes: a full disk fails here, before the first old byte changes.
void SafeFileWriter::RewriteInPlace(const std::string& name) {
  file_ = target_file_;
  target_file_ = {};
  direct_ = true;
  in_place_ = true;
  FileError error = Retrying([&] { return files_.Reserve(file_, size_); });
  if (!error) reserved_ = size_ > target_info_.size;
  if (error.kind == FileError::Kind::kUnsupported) error = GrowPastOldEnd();
  if (error) {
    Abandon();
    throw CreateError(name, error.text);
  }
}

// Where nothing can be reserved: the file grown with zeros from its old end
// to the new size, and flushed, so that the room is known to be there; its old
// bytes are not touched. A failure cuts it back to its old size.
FileError SafeFileWriter::GrowPastOldEnd() {
  const std::uint64_t old_size = target_info_.size;
  if (size_ <= old_size) return {};
  FileError error = files_.Seek(file_, old_size);
  static constexpr std::size_t kZeros = 64 * 1024;
  static const char zeros[kZeros] = {};
  for (std::uint64_t at = old_size; !error && at < size_;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kZeros, size_ - at));
    std::size_t done = 0;
    error = Retrying([&] { return files_.Write(file_, zeros, piece, done); });
    if (!error && done == 0) error = {FileError::Kind::kOther, 0, "No byte was written"};
    at += done;
  }
  if (!error) error = Retrying([&] { return files_.SyncData(file_); });
  if (!error) error = files_.Seek(file_, 0);
  if (error) {
    (void)files_.Resize(file_, old_size);
    return error;
  }
  grown_ = true;
  return {};
}

SafeFileWriter::~SafeFileWriter() {
  if (!committed_) Abandon();
}

void SafeFileWriter::Fail(const FileError& error) {
  write_error_ = error;
  Abandon();
  throw WriteError(target_, error.text);
}

void SafeFileWriter::Write(std::string_view bytes) {
  if (write_error_) throw WriteError(target_, write_error_.text);
  while (!bytes.empty()) {
    std::size_t done = 0;
    FileError error =
        Retrying([&] { return files_.Write(file_, bytes.data(), bytes.size(), done); });
    if (!error && done == 0)
      error = {FileError::Kind::kOther, 0, std::string(kNoByteWrittenReason)};
    if (error) {
      // The writer stays usable for Abandon() only; the temporary goes at once.
      write_error_ = error;
      throw WriteError(target_, error.text);
    }
    bytes.remove_prefix(done);
    unsynced_ += done;
    written_ += done;
  }
  // A large file is written back while the rest is still being made, so
  // that the flush before the rename has little left to wait for.
  if (unsynced_ >= kWriteBackStep && !direct_) {
    (void)files_.StartSync(file_);
    unsynced_ = 0;
  }
}

// Gives an unnamed temporary file a name: the target's own when the target is
// new, else a hidden one beside it that the rename then puts in its place.
void SafeFileWriter::NameTemporary() {
  if (!exists_) {
    const FileError error = files_.LinkUnnamed(file_, target_);
    if (!error) {
      unnamed_ = false;
      return;  // in place: nothing to rename
    }
    // Someone created the target meanwhile: it is replaced like an existing one.
    if (error.kind != FileError::Kind::kExists) Fail(error);
  }
  FileError error;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary_ = TemporaryName(files_, folder_);
    error = files_.LinkUnnamed(file_, temporary_);
    if (error.kind != FileError::Kind::kExists) break;
  }
  if (error) {
    temporary_.clear();
    Fail(error);
  }
  unnamed_ = false;
}

void SafeFileWriter::Commit() {
  Flush();
  Publish(true);
}

void SafeFileWriter::StartFlush() {
  if (write_error_ || direct_) return;
  // Only a hint to start writing back; Flush() reports the failures.
  (void)files_.StartSync(file_);
}

void SafeFileWriter::Flush() {
  if (write_error_) throw WriteError(target_, write_error_.text);
  if (flushed_) return;
  if (in_place_) {
    // A shorter program loses the old one's rest.
    FileError error;
    if (written_ < std::max(target_info_.size, size_)) {
      error = Retrying([&] { return files_.Resize(file_, written_); });
    }
    if (!error) error = Retrying([&] { return files_.SyncData(file_); });
    if (error) Fail(error);
    flushed_ = true;
    return;
  }
  if (direct_) return;
  // The bytes are on the disk before the name is changed: a power cut after
  // the rename then finds the new bytes, never an empty file.
  const FileError error = Retrying([&] { return files_.SyncData(file_); });
  if (error) Fail(error);
  flushed_ = true;
}

void SafeFileWriter::Publish(bool sync_folder) {
  if (write_error_) throw WriteError(target_, write_error_.text);
  if (direct_) {
    if (in_place_ && !flushed_) Flush();
    const FileError error = files_.Close(file_);
    if (error) Fail(error);
    committed_ = true;
    return;
  }
  if (!flushed_) Flush();
  if (unnamed_) NameTemporary();
  FileError error = files_.Close(file_);
  if (error) Fail(error);
  if (!temporary_.empty()) {
    error = files_.Rename(temporary_, target_);
    if (error) Fail(error);
    temporary_.clear();
  }
  committed_ = true;
  // The new entry on the disk. Failing here, the target already holds the new
  // bytes whole, but the save is not known to be durable: it is reported.
  if (sync_folder) {
    error = Retrying([&] { return files_.SyncFolder(folder_); });
    if (error) {
      write_error_ = error;
      throw WriteError(target_, error.text);
    }
  }
}

void SafeFileWriter::Abandon() noexcept {
  // A rewrite that wrote nothing cuts back what it grew, or gives back the
  // room it reserved (and leaves the target's times alone then).
  if (grown_ && written_ == 0 && file_.IsOpen()) (void)files_.Resize(file_, target_info_.size);
  if (reserved_ && written_ == 0 && file_.IsOpen())
    (void)files_.ReleaseReserved(file_, target_info_);
  CloseQuietly(files_, file_);
  if (!temporary_.empty()) {
    (void)files_.Remove(temporary_);
    temporary_.clear();
  }
  CloseQuietly(files_, target_file_);
}

FileError SyncFolder(const std::string& folder) {
  return Retrying([&] { return ActiveFileSystem().SyncFolder(folder); });
}

}  // namespace kvt7
