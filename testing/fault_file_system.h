// A file layer that passes every call to another one, except those it is told
// to fail: the tests inject a system failure at any call of a load, an export
// or a conversion through the file layer's seam (ScopedFileSystem in
// core/files/file_system.h makes it active).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "core/files/file_system.h"

namespace kvt7::testing {

// Every operation of the file layer, as counted by FaultFileSystem.
enum class FileCall : std::uint8_t {
  kOpenRead,
  kOpenExistingForWrite,
  kCreateNew,
  kCreateUnnamedTemporary,
  kLinkUnnamed,
  kRead,
  kMap,
  kWrite,
  kResize,
  kReserve,
  kStartSync,
  kSyncData,
  kClose,
  kStat,
  kStatPath,
  kRealPath,
  kSetOwner,
  kCopyAttributes,
  kRename,
  kRemove,
  kSyncFolder,
  kListFolder,
  kCount
};

std::string_view FileCallName(FileCall call);

class FaultFileSystem final : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& base = SystemFileSystem()) : base_(base) {}

  // The `nth` call of `call` from now on (1: the next one) and the `times` - 1
  // after it fail with the system error `code`, without being passed on
  // (a failing Close still releases the handle).
  void FailAt(FileCall call, int nth, int code, int times = 1);
  // Forgets the failures and the counts.
  void Reset();
  // Calls of `call` since the last Reset().
  int Calls(FileCall call) const { return calls_[Index(call)]; }
  // Failures injected since the last Reset().
  int Injected() const { return injected_; }
  // Run before each call is passed on or failed (a slow reader, a racing writer).
  std::function<void(FileCall)> before_call;

  FileError OpenRead(const std::string& path, FileHandle& file, FileInfo& info) override;
  FileError OpenExistingForWrite(const std::string& path, FileHandle& file,
                                 FileInfo& info) override;
  FileError CreateNew(const std::string& path, FileHandle& file) override;
  FileError CreateUnnamedTemporary(const std::string& folder, FileHandle& file) override;
  FileError LinkUnnamed(FileHandle file, const std::string& path) override;
  FileError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& got) override;
  FileError Seek(FileHandle file, std::uint64_t offset) override;
  FileError Map(FileHandle file, std::uint64_t offset, std::size_t size,
                const char*& data) override;
  // Passed on and not counted: it cannot fail.
  void Unmap(const char* data, std::size_t size) override { base_.Unmap(data, size); }
  FileError Write(FileHandle file, const char* bytes, std::size_t size, std::size_t& done) override;
  FileError Resize(FileHandle file, std::uint64_t size) override;
  FileError Reserve(FileHandle file, std::uint64_t size) override;
  FileError ReleaseReserved(FileHandle file, const FileInfo& was) override {
    return base_.ReleaseReserved(file, was);
  }
  FileError StartSync(FileHandle file) override;
  FileError SyncData(FileHandle file) override;
  FileError Close(FileHandle& file) override;
  FileError Stat(FileHandle file, FileInfo& info) override;
  FileError StatPath(const std::string& path, bool follow_link, FileInfo& info) override;
  // Passed on and not counted: the streams are the test process's own.
  FileError StatStandardStream(StandardStream stream, FileInfo& info) override {
    return base_.StatStandardStream(stream, info);
  }
  FileError RealPath(const std::string& path, std::string& real) override;
  FileError SetOwner(FileHandle file, const FileInfo& from) override;
  FileError CopyAttributes(FileHandle file, FileHandle source, const FileInfo& from) override;
  FileError Rename(const std::string& from, const std::string& to) override;
  FileError Remove(const std::string& path) override;
  FileError SyncFolder(const std::string& folder) override;
  FileError ListFolder(const std::string& folder,
                       const std::function<void(std::string_view)>& visit) override;
  FileError ErrorFromCode(int code) const override { return base_.ErrorFromCode(code); }
  std::string ErrorNumberText(int error_number) const override {
    return base_.ErrorNumberText(error_number);
  }
  std::string AbsoluteName(std::string_view name) const override {
    return base_.AbsoluteName(name);
  }
  std::string FolderOf(const std::string& path) const override { return base_.FolderOf(path); }
  std::string BaseName(const std::string& path) const override { return base_.BaseName(path); }
  std::string Join(const std::string& folder, const std::string& name) const override {
    return base_.Join(folder, name);
  }

 private:
  static constexpr std::size_t kCalls = static_cast<std::size_t>(FileCall::kCount);
  static std::size_t Index(FileCall call) { return static_cast<std::size_t>(call); }
  // Counts the call; the error to return instead of passing it on, if any.
  FileError Count(FileCall call);

  struct Fault {
    int first = 0;  // the call number that fails first; 0: none
    int last = 0;
    int code = 0;
  };
  FileSystem& base_;
  std::array<int, kCalls> calls_{};
  std::array<Fault, kCalls> faults_{};
  int injected_ = 0;
  std::mutex mutex_;  // calls may come from several threads (a batch's flushes)
};

}  // namespace kvt7::testing
