/*
 * Keeps the active file layer in one unsynchronized global; nested scopes must end in reverse
 * order to restore it.
 */
#include "core/files/file_system.h"

namespace kvt7 {

namespace {
FileSystem* g_active = nullptr;
}  // namespace

FileSystem& ActiveFileSystem() { return g_active != nullptr ? *g_active : SystemFileSystem(); }

ScopedFileSystem::ScopedFileSystem(FileSystem& layer) : previous_(g_active) { g_active = &layer; }

ScopedFileSystem::~ScopedFileSystem() { g_active = previous_; }

}  // namespace kvt7
