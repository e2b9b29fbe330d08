// The bash completion of the converter, made from its option table
// (OptionTable in command_line.h) so that the options and values it offers
// are the ones the parser takes: the build fills the template
// packaging/kvt7step-cli.bash.in with these texts (completion_main.cpp).
#pragma once

#include <string>
#include <string_view>

namespace kvt7::cli {

// The options offered after "-": every option of the table but the hidden
// ones, short ones first, separated by spaces.
std::string CompletionOptions();

// The branches of the completion's `case $prev in`: the values of each
// option that takes a fixed set or the usual numbers, files after an option
// that takes a file, folders after one that takes a folder, and nothing
// after one that takes other text.
std::string CompletionValueCases();

// `template_text` with @OPTIONS@ and @VALUE_CASES@ replaced by the texts above.
std::string FillCompletion(std::string_view template_text);

}  // namespace kvt7::cli
