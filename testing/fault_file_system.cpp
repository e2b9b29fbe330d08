/*
 * Each counted operation goes through one gate, Count, which numbers the call within its kind and
 * decides whether it fails. A wrapper returns the gate's error at once or hands its arguments
 * unchanged to the base layer; Close is the exception and does both. Counts and planned failures
 * sit in arrays indexed by FileCall, so the kinds are numbered independently of each other. A test
 * plans a failure with FailAt, runs the code under test, and can start afresh with Reset.
 */
#include "testing/fault_file_system.h"

namespace kvt7::testing {

// The names are looked up by enum value, so they must stand in the order of FileCall. kCount is
// not a valid argument: it would index one past the end.
std::string_view FileCallName(FileCall call) {
  static constexpr std::string_view kNames[] = {"open for reading",
                                                "open for writing",
                                                "create",
                                                "create unnamed",
                                                "link",
                                                "read",
                                                "map",
                                                "write",
                                                "resize",
                                                "reserve",
                                                "start sync",
                                                "sync",
                                                "close",
                                                "stat",
                                                "stat name",
                                                "real path",
                                                "set owner",
                                                "copy attributes",
                                                "rename",
                                                "remove",
                                                "sync folder",
                                                "list folder"};
  // Catches a name missing or left over when FileCall changes, but not two names in the wrong
  // order.
  static_assert(std::size(kNames) == static_cast<std::size_t>(FileCall::kCount));
  return kNames[static_cast<std::size_t>(call)];
}

// Each kind holds a single planned range, so a second FailAt for the same kind replaces the first.
void FaultFileSystem::FailAt(FileCall call, int nth, int code, int times) {
  Fault& fault = faults_[Index(call)];
  // Turns the relative position into absolute call numbers, both ends included. With 3 reads
  // already counted, nth 2 and times 3 give first 5 and last 7: the next read passes and the three
  // after it fail.
  fault.first = calls_[Index(call)] + nth;
  fault.last = fault.first + times - 1;
  fault.code = code;
}

// Planned failures go together with the counts, because their call numbers are absolute and would
// mean other calls once counting restarts. before_call stays set.
void FaultFileSystem::Reset() {
  calls_ = {};
  faults_ = {};
  injected_ = 0;
}

FileError FaultFileSystem::Count(FileCall call) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Runs with the mutex held, so calls from other threads wait for it, and the hook must not
  // itself make a counted call on this object. It also runs before the number is taken: a FailAt
  // with nth 1 made in the hook hits the very call being announced.
  if (before_call) before_call(call);
  // A call that is then failed uses up its number too, so a retry counts as the next call.
  const int number = ++calls_[Index(call)];
  const Fault& fault = faults_[Index(call)];
  if (fault.first == 0 || number < fault.first || number > fault.last) return {};
  ++injected_;
  // The base layer builds the error from the code, so callers get it in the form that layer gives
  // such codes.
  return base_.ErrorFromCode(fault.code);
}

FileError FaultFileSystem::OpenRead(const std::string& path, FileHandle& file, FileInfo& info) {
  if (FileError e = Count(FileCall::kOpenRead)) return e;
  return base_.OpenRead(path, file, info);
}
FileError FaultFileSystem::OpenExistingForWrite(const std::string& path, FileHandle& file,
                                                FileInfo& info) {
  if (FileError e = Count(FileCall::kOpenExistingForWrite)) return e;
  return base_.OpenExistingForWrite(path, file, info);
}
FileError FaultFileSystem::CreateNew(const std::string& path, FileHandle& file) {
  if (FileError e = Count(FileCall::kCreateNew)) return e;
  return base_.CreateNew(path, file);
}
FileError FaultFileSystem::CreateUnnamedTemporary(const std::string& folder, FileHandle& file) {
  if (FileError e = Count(FileCall::kCreateUnnamedTemporary)) return e;
  return base_.CreateUnnamedTemporary(folder, file);
}
FileError FaultFileSystem::LinkUnnamed(FileHandle file, const std::string& path) {
  if (FileError e = Count(FileCall::kLinkUnnamed)) return e;
  return base_.LinkUnnamed(file, path);
}
FileError FaultFileSystem::Read(FileHandle file, char* buffer, std::size_t capacity,
                                std::size_t& got) {
  // Set before the gate, so that an injected failure reports no bytes read instead of leaving the
  // caller's old value.
  got = 0;
  if (FileError e = Count(FileCall::kRead)) return e;
  return base_.Read(file, buffer, capacity, got);
}
FileError FaultFileSystem::Seek(FileHandle file, std::uint64_t offset) {
  // Shares the count of reads: after one Seek, the next Read is number 2 of kRead.
  if (FileError e = Count(FileCall::kRead)) return e;
  return base_.Seek(file, offset);
}
FileError FaultFileSystem::Map(FileHandle file, std::uint64_t offset, std::size_t size,
                               const char*& data) {
  if (FileError e = Count(FileCall::kMap)) return e;
  return base_.Map(file, offset, size, data);
}
FileError FaultFileSystem::Write(FileHandle file, const char* bytes, std::size_t size,
                                 std::size_t& done) {
  // As in Read, an injected failure reports that nothing was written.
  done = 0;
  if (FileError e = Count(FileCall::kWrite)) return e;
  return base_.Write(file, bytes, size, done);
}
FileError FaultFileSystem::Resize(FileHandle file, std::uint64_t size) {
  if (FileError e = Count(FileCall::kResize)) return e;
  return base_.Resize(file, size);
}
FileError FaultFileSystem::Reserve(FileHandle file, std::uint64_t size) {
  if (FileError e = Count(FileCall::kReserve)) return e;
  return base_.Reserve(file, size);
}
FileError FaultFileSystem::StartSync(FileHandle file) {
  if (FileError e = Count(FileCall::kStartSync)) return e;
  return base_.StartSync(file);
}
FileError FaultFileSystem::SyncData(FileHandle file) {
  if (FileError e = Count(FileCall::kSyncData)) return e;
  return base_.SyncData(file);
}
FileError FaultFileSystem::Close(FileHandle& file) {
  FileError injected = Count(FileCall::kClose);
  FileError closed = base_.Close(file);  // the handle is released either way
  // If both failed, the injected error is the one reported.
  return injected ? injected : closed;
}
FileError FaultFileSystem::Stat(FileHandle file, FileInfo& info) {
  if (FileError e = Count(FileCall::kStat)) return e;
  return base_.Stat(file, info);
}
FileError FaultFileSystem::StatPath(const std::string& path, bool follow_link, FileInfo& info) {
  if (FileError e = Count(FileCall::kStatPath)) return e;
  return base_.StatPath(path, follow_link, info);
}
FileError FaultFileSystem::RealPath(const std::string& path, std::string& real) {
  if (FileError e = Count(FileCall::kRealPath)) return e;
  return base_.RealPath(path, real);
}
FileError FaultFileSystem::SetOwner(FileHandle file, const FileInfo& from) {
  if (FileError e = Count(FileCall::kSetOwner)) return e;
  return base_.SetOwner(file, from);
}
FileError FaultFileSystem::CopyAttributes(FileHandle file, FileHandle source,
                                          const FileInfo& from) {
  if (FileError e = Count(FileCall::kCopyAttributes)) return e;
  return base_.CopyAttributes(file, source, from);
}
FileError FaultFileSystem::Rename(const std::string& from, const std::string& to) {
  if (FileError e = Count(FileCall::kRename)) return e;
  return base_.Rename(from, to);
}
FileError FaultFileSystem::Remove(const std::string& path) {
  if (FileError e = Count(FileCall::kRemove)) return e;
  return base_.Remove(path);
}
FileError FaultFileSystem::SyncFolder(const std::string& folder) {
  if (FileError e = Count(FileCall::kSyncFolder)) return e;
  return base_.SyncFolder(folder);
}
FileError FaultFileSystem::ListFolder(const std::string& folder,
                                      const std::function<void(std::string_view)>& visit) {
  // An injected failure comes before the listing starts, so visit is not called for any entry.
  if (FileError e = Count(FileCall::kListFolder)) return e;
  return base_.ListFolder(folder, visit);
}

}  // namespace kvt7::testing
