// The program's figures of one input as JSON (kvt7step-cli --stats), read in
// one pass in constant memory (core/convert/program_figures.h), with the
// input's code page taken as the conversion takes it.
#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/convert_file.h"

namespace kvt7::cli {

// The figures of `input` ("-": standard input) with the settings, rules,
// rapid rate and stop time of `options`, as one JSON object and a line
// break. Fails with the core's failures (kvt7::Exception): the input cannot
// be opened or read, or holds a NUL byte.
std::string ProgramStatsJson(const std::string& input, const Options& options,
                             const StandardStreams& streams);

}  // namespace kvt7::cli
