/*
 * Turns the parser's option table into the bash text that completes the converter's command line.
 * Two generators walk OptionTable() independently, one for the option names and one for the `case`
 * branches that offer values, and FillCompletion puts their results in place of the template's
 * markers. A new table entry thus reaches the completion without a change here, unless its value
 * kind needs a branch of its own.
 */
#include "cli/completion.h"

#include <vector>

#include "cli/command_line.h"

namespace kvt7::cli {

namespace {

// "-o | --output", the names by which bash's $prev may give the option.
std::string Pattern(const OptionForm& option) {
  std::string pattern;
  if (option.short_name != 0) {
    pattern += '-';
    pattern += option.short_name;
    pattern += " | ";
  }
  pattern += "--";
  pattern.append(option.long_name);
  return pattern;
}

// Bash splits the result at spaces, so a word must hold no space, and no single quote either,
// which would end the quoting in CompletionValueCases.
std::string Words(const OptionForm& option) {
  std::string words;
  for (const std::string_view word : option.words) {
    if (!words.empty()) words += ' ';
    words.append(word);
  }
  return words;
}

// The search resumes behind the inserted text, so a `by` that contains the marker cannot loop
// forever.
void Replace(std::string& text, std::string_view marker, const std::string& by) {
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + by.size())) {
    text.replace(at, marker.size(), by);
  }
}

}  // namespace

std::string CompletionOptions() {
  std::vector<std::string> names;
  for (const OptionForm& option : OptionTable()) {
    if (option.short_name != 0) names.push_back(std::string("-") + option.short_name);
    names.push_back("--" + std::string(option.long_name));
  }
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ' ';
    text += name;
  }
  return text;
}

std::string CompletionValueCases() {
  std::string cases;
  std::string nothing;  // the options after which nothing is offered
  for (const OptionForm& option : OptionTable()) {
    if (option.value == ValueKind::kNone) continue;
    // Options with nothing to offer are gathered into one shared branch, written after the loop.
    if (option.words.empty() && option.value != ValueKind::kFile &&
        option.value != ValueKind::kFolder) {
      if (!nothing.empty()) nothing += " | ";
      nothing += Pattern(option);
      continue;
    }
    cases += "    " + Pattern(option) + ")\n";
    switch (option.value) {
      case ValueKind::kFile:
        cases += "      _filedir\n";
        break;
      case ValueKind::kFolder:
        cases += "      _filedir -d\n";
        break;
      case ValueKind::kList:
        cases += "      _kvt7step_cli_list '" + Words(option) + "'\n";
        break;
      default:
        cases += "      mapfile -t COMPREPLY < <(compgen -W '" + Words(option) + "' -- \"$cur\")\n";
        break;
    }
    cases += "      return ;;\n";
  }
  // Without such options the branch would have an empty pattern, a syntax error in bash.
  if (!nothing.empty()) cases += "    " + nothing + ")\n      return ;;\n";
  if (cases.ends_with('\n')) cases.pop_back();
  return cases;
}

std::string FillCompletion(std::string_view template_text) {
  std::string text(template_text);
  Replace(text, "@OPTIONS@", CompletionOptions());
  Replace(text, "@VALUE_CASES@", CompletionValueCases());
  return text;
}

}  // namespace kvt7::cli
