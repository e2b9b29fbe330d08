// The check of a run's inputs and outputs against the files, made before
// anything is written. It refuses an output that is its own input (through a
// redirection such as `f >> f` the converter would read back what it writes,
// without end), two inputs that are one file (converted twice), two outputs
// that are one file (one conversion silently lost) and an output that another
// input is (converted again). Files are told by their identity (device and
// inode; volume serial and file index on Windows), so that a link, another
// path to the file, or standard input or output redirected to it count as
// the file itself; an output that does not exist yet is told by its folder's
// identity and its name. A file replaced by its own conversion (--in-place)
// is no clash.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace kvt7::cli {

// One message per clash, each naming both files; empty when the jobs may run.
std::vector<std::string> CheckJobs(const std::vector<Job>& jobs, OutputMode mode);

}  // namespace kvt7::cli
