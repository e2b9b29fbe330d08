#include "core/files/mapped_reads.h"

namespace kvt7 {

// Files are not mapped here (FileSystem::Map): nothing to guard.
MappedReadGuard::MappedReadGuard(const char*, std::size_t) {}
MappedReadGuard::~MappedReadGuard() = default;
bool MappedReadGuard::Failed() const { return false; }
bool MappedReadGuard::Active() { return false; }

}  // namespace kvt7
