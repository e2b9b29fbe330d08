#include "core/files/page_hints.h"

namespace kvt7 {

// Windows is given no hints: the pages come as they are first written, and
// go back with the block.
void PreparePages(char*, std::size_t) {}

void GiveBackPages(char*, std::size_t) {}

}  // namespace kvt7
