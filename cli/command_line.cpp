/*
 * Turns the program's arguments into checked options and then into a list of conversions to run.
 * ParseCommandLine walks the arguments once, finds each option in the kOptions table and stores
 * its raw text in a Given. Check then validates those texts together and fills Options, stopping
 * at the first mistake. PlanJobs later pairs each input name with its output name. The tables are
 * constant, and no state is kept between calls. The checks work on names and texts alone and open
 * no file.
 */
#include "cli/command_line.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <utility>

#include "core/text/number_text.h"

namespace kvt7::cli {

namespace {

// Shared by --start, --end and --dwell, which take any 32-bit number. Options with a narrower
// range, such as --port and --every, bring their own hint.
constexpr std::string_view kNumberHint =
    "a whole number from -2147483648 to 2147483647, decimal or hexadecimal after $, x or 0x";

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text);
  quoted += '"';
  return quoted;
}

// The hint has to read on after "give": --port 17 yields: invalid value "17" for --port: give an
// input port from 1 to 16.
std::string InvalidValue(std::string_view option, std::string_view value, std::string_view hint) {
  std::string message = "invalid value ";
  message += Quoted(value);
  message += " for ";
  message.append(option);
  message += ": give ";
  message.append(hint);
  return message;
}

// The options as given, before they are checked together.
struct Given {
  bool help = false;
  bool version = false;
  bool in_place = false;
  bool remove_steps = false;
  bool replace_steps = false;
  bool check = false;
  bool stats = false;
  // Values stay text until Check reads them, so a wrong value that a later one replaces is not
  // reported: --port 99 --port 3 is accepted as 3. An empty optional means the option was not
  // given, while --suffix= leaves an empty string, which Check refuses.
  std::optional<std::string> rapid_rate, stop_time;
  std::optional<std::string> output, suffix, port, contact, start, dwell, code_page, progress,
      output_dir;
  std::optional<std::string> skip, only, end, every, block_delete;
  // Kept in the order given, which is the order of the lines in the block.
  std::vector<std::string> block_lines;
  std::vector<std::string> inputs;
};

// The words of an option that takes one of a fixed set, each with the
// setting it stands for: the option table offers the words, and the check
// takes the setting of the word given.
template <class Setting, std::size_t N>
struct Choices {
  // Splits the pairs into two parallel arrays, so that the words alone lie side by side and can be
  // passed to Valued as a span. Index i must mean the same choice in both arrays.
  constexpr explicit Choices(const std::pair<std::string_view, Setting> (&choices)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      words[i] = choices[i].first;
      settings[i] = choices[i].second;
    }
  }
  // The setting of `word`, or nothing when it is none of the words.
  std::optional<Setting> Of(std::string_view word) const {
    // The comparison is exact and case-sensitive: "nc" finds 1 in kContacts, "NC" finds nothing
    // and ends as a usage error.
    for (std::size_t i = 0; i < N; ++i) {
      if (words[i] == word) return settings[i];
    }
    return std::nullopt;
  }
  std::string_view words[N] = {};
  Setting settings[N] = {};
};

constexpr Choices<std::int32_t, 2> kContacts({{"no", 0}, {"nc", 1}});  // ContactIndex
// The setting of "auto" is itself an empty optional: no fixed code page. That makes the result of
// Of an optional of an optional, which Check has to take apart in two steps.
constexpr Choices<std::optional<CodePage>, 4> kCodePages({{"auto", std::nullopt},
                                                          {"936", CodePage::kGbk936},
                                                          {"utf8", CodePage::kUtf8},
                                                          {"single", CodePage::kSingleByte}});
constexpr Choices<ProgressMode, 3> kProgressModes({{"auto", ProgressMode::kAuto},
                                                   {"none", ProgressMode::kNone},
                                                   {"filter", ProgressMode::kFilter}});
constexpr Choices<BlockDeleteMode, 3> kBlockDeleteModes({{"same", BlockDeleteMode::kSame},
                                                         {"prefix", BlockDeleteMode::kPrefix},
                                                         {"skip", BlockDeleteMode::kSkip}});
// The kinds of --skip and --only; "nmultiple:" takes its K after the colon.
constexpr std::string_view kSkipKinds[] = {"blank", "comment", "tape", "name", "end", "idle"};
// These lists only feed the option table and the hints. CheckSkip and CheckOnly compare the words
// themselves, so a kind added here alone would be offered and then refused as unknown.
constexpr std::string_view kOnlyKinds[] = {"motion", "rapid", "toolchange", "nmultiple:"};
// Offered as words, but not what decides validity: Check parses the number and tests its range, so
// $10 is accepted as port 16 although it is not in this list.
constexpr std::string_view kPorts[] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                       "9", "10", "11", "12", "13", "14", "15", "16"};

// An option and where it is kept: a switch sets its flag, an option with a
// value keeps the value as given (the last one given), a repeatable option
// each of its values.
struct OptionInfo {
  OptionForm form;
  // The helpers Switch, Valued and Repeated each set exactly one of these three member pointers
  // and leave the others null. takes_value and Store tell the kind of option from that alone.
  bool Given::*flag;                          // a switch
  std::optional<std::string> Given::*value;   // an option with a value
  std::vector<std::string> Given::*values{};  // a repeatable option

  bool takes_value() const { return value != nullptr || values != nullptr; }
  // Copies the text, so Given does not depend on the lifetime of the arguments. For a switch the
  // text is ignored; ParseCommandLine has already refused a value attached to one.
  void Store(Given& given, std::string_view text) const {
    if (values != nullptr) {
      (given.*values).emplace_back(text);
    } else if (value != nullptr) {
      given.*value = std::string(text);
    } else {
      given.*flag = true;
    }
  }
};

// A short_name of 0 means that the option has no one-letter form.
constexpr OptionInfo Switch(std::string_view long_name, char short_name, bool Given::*flag) {
  return {{long_name, short_name, ValueKind::kNone, {}}, flag, nullptr};
}

constexpr OptionInfo Valued(std::string_view long_name, char short_name,
                            std::optional<std::string> Given::*value, ValueKind kind,
                            std::span<const std::string_view> words = {}) {
  return {{long_name, short_name, kind, words}, nullptr, value};
}

// Takes no short name and passes 0 for it. It also sets a fifth field of the form, which Switch
// and Valued leave at its default.
constexpr OptionInfo Repeated(std::string_view long_name, std::vector<std::string> Given::*values,
                              ValueKind kind) {
  return {{long_name, 0, kind, {}, true}, nullptr, nullptr, values};
}

// Both the parser and OptionTable read this table. A new option needs a member in Given, an entry
// here, its handling in Check or CheckRules, and its own lines in HelpText, which is not built
// from the table. The order of the entries does not affect parsing, because the names are
// distinct.
constexpr OptionInfo kOptions[] = {
    Switch("help", 'h', &Given::help),
    Switch("version", 0, &Given::version),
    Valued("output", 'o', &Given::output, ValueKind::kFile),
    Switch("in-place", 0, &Given::in_place),
    Valued("suffix", 0, &Given::suffix, ValueKind::kText),
    Valued("output-dir", 0, &Given::output_dir, ValueKind::kFolder),
    Switch("remove-steps", 0, &Given::remove_steps),
    Switch("replace-steps", 0, &Given::replace_steps),
    Valued("port", 0, &Given::port, ValueKind::kNumber, kPorts),
    Valued("contact", 0, &Given::contact, ValueKind::kChoice, kContacts.words),
    Valued("start", 0, &Given::start, ValueKind::kNumber),
    Valued("dwell", 0, &Given::dwell, ValueKind::kNumber),
    Valued("skip", 0, &Given::skip, ValueKind::kList, kSkipKinds),
    Valued("only", 0, &Given::only, ValueKind::kList, kOnlyKinds),
    Valued("end", 0, &Given::end, ValueKind::kNumber),
    Valued("every", 0, &Given::every, ValueKind::kNumber),
    Valued("block-delete", 0, &Given::block_delete, ValueKind::kChoice, kBlockDeleteModes.words),
    Repeated("block-line", &Given::block_lines, ValueKind::kText),
    Switch("check", 0, &Given::check),
    Valued("code-page", 0, &Given::code_page, ValueKind::kChoice, kCodePages.words),
    Valued("progress", 0, &Given::progress, ValueKind::kChoice, kProgressModes.words),
    Switch("stats", 0, &Given::stats),
    Valued("rapid-rate", 0, &Given::rapid_rate, ValueKind::kNumber),
    Valued("stop-time", 0, &Given::stop_time, ValueKind::kNumber),
};

// A decimal number as written ("5000", "2.5", "-1e3"), or nothing.
std::optional<double> DecimalOf(std::string_view text) {
  double value = 0;
  const char* const end = text.data() + text.size();
  // from_chars does not depend on the locale, so the decimal sign is a point everywhere. It skips
  // no leading spaces and takes no leading plus sign, so "+5" is refused.
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // Requiring the parse to stop at the end refuses "2500mm", which would otherwise read as 2500.
  // from_chars also accepts "inf" and "nan", hence the test for a finite value; "1e999" already
  // fails as out of range.
  if (error != std::errc() || at != end || text.empty() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// "a, b or c".
std::string ChoiceList(std::span<const std::string_view> words) {
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The last word is joined by "or", those before it by commas: auto, none, filter becomes
    // "auto, none or filter". A single word stands alone, and an empty span gives an empty text.
    if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
    list.append(words[i]);
  }
  return list;
}

// Names must match in full; an abbreviation such as --out is unknown. The pointer returned leads
// into kOptions and stays valid for the whole run; null means no such option, also for the empty
// name in "--=x".
const OptionInfo* FindLong(std::string_view name) {
  for (const OptionInfo& option : kOptions) {
    if (option.form.long_name == name) return &option;
  }
  return nullptr;
}

const OptionInfo* FindShort(char name) {
  for (const OptionInfo& option : kOptions) {
    // The test against 0 keeps a NUL character in an argument from matching the first entry that
    // has no short form.
    if (option.form.short_name != 0 && option.form.short_name == name) return &option;
  }
  return nullptr;
}

// The items of a comma-separated list, empty ones included.
std::vector<std::string_view> ListItems(std::string_view list) {
  std::vector<std::string_view> items;
  for (std::size_t from = 0;;) {
    const std::size_t comma = list.find(',', from);
    // After the last comma, `comma` is npos and the oversized length is cut to the rest of the
    // text. "blank,,end" gives "blank", "" and "end", and an empty list gives one empty item, so
    // the callers refuse both as an unknown kind. The items are views into `list` and must not
    // outlive it.
    items.push_back(list.substr(from, comma - from));
    if (comma == std::string_view::npos) return items;
    from = comma + 1;
  }
}

std::string ListHint(std::span<const std::string_view> words) {
  return "a comma-separated list of " + ChoiceList(words);
}

// Sets the rules while it reads, so after a mistake those of the earlier items are already set;
// the caller must drop the rules when the text returned is not empty. Naming a kind twice changes
// nothing.
std::string CheckSkip(std::string_view list, TStepRules& rules) {
  for (const std::string_view item : ListItems(list)) {
    if (item == "blank") {
      rules.SkipBlank = true;
    } else if (item == "comment") {
      rules.SkipComment = true;
    } else if (item == "tape") {
      rules.SkipTape = true;
    } else if (item == "name") {
      rules.SkipName = true;
    } else if (item == "end") {
      rules.SkipEnd = true;
    } else if (item == "idle") {
      rules.SkipIdle();
    } else {
      // Quotes the whole list and then the item at fault: for "blank,foo" the message shows
      // "blank,foo" as the value and ends with (unknown kind "foo").
      return InvalidValue("--skip", list,
                          ListHint(kSkipKinds) + " (unknown kind " + Quoted(item) + ")");
    }
  }
  return {};
}

std::string CheckOnly(std::string_view list, TStepRules& rules) {
  constexpr std::string_view kMultiple = "nmultiple:";
  // Written out instead of built from kOnlyKinds, because the table's word stops at the colon and
  // the message has to show the K after it.
  const std::string hint = "a comma-separated list of motion, rapid, toolchange or nmultiple:K";
  for (const std::string_view item : ListItems(list)) {
    if (item == "motion") {
      rules.OnlyMotion = true;
    } else if (item == "rapid") {
      rules.OnlyRapid = true;
    } else if (item == "toolchange") {
      rules.OnlyToolChange = true;
    } else if (item.starts_with(kMultiple)) {
      // K goes through the same number parser as the other whole numbers, so nmultiple:$A means
      // 10.
      const std::string_view k = item.substr(kMultiple.size());
      const std::optional<std::int32_t> value = TryParseNumberText(k);
      if (!value || *value < 1) {
        return InvalidValue(
            "--only", list,
            "nmultiple:K with K a whole number from 1 to 2147483647 (" + Quoted(item) + " is not)");
      }
      // Zero is read as "no K so far", which is unambiguous because K is at least 1 here.
      // Repeating the same K passes, while nmultiple:10,nmultiple:5 is refused, since the rules
      // hold one K only.
      if (rules.OnlyNMultiple != 0 && rules.OnlyNMultiple != *value) {
        return InvalidValue("--only", list, "one nmultiple:K only");
      }
      rules.OnlyNMultiple = *value;
    } else {
      return InvalidValue("--only", list, hint + " (unknown kind " + Quoted(item) + ")");
    }
  }
  return {};
}

// A block line is one line of printable ASCII: a break in it would make the
// block's lines other than those given, and bytes beyond ASCII would read
// differently in each input's code page.
std::string CheckBlockLine(std::string_view line) {
  for (const char c : line) {
    // Plain char may be signed; the cast makes bytes beyond ASCII compare as 0x80 to 0xFF on every
    // platform.
    const auto byte = static_cast<unsigned char>(c);
    // Comes before the test for control characters, which CR and LF would also fail, so that a
    // line break gets the message that tells how to give several lines.
    if (c == '\r' || c == '\n') {
      return InvalidValue("--block-line", line,
                          "a single line: a line break (CR or LF) cannot stand in it; give each "
                          "line of the block with its own --block-line");
    }
    // Leaves 0x20 to 0x7E and the tab; 0x7F (DEL) is refused with the bytes above it. An empty
    // line has no byte to refuse and passes.
    if ((byte < 0x20 && c != '\t') || byte >= 0x7F) {
      return InvalidValue("--block-line", line,
                          "printable ASCII characters only (a control character or a byte "
                          "beyond ASCII reads differently in each code page)");
    }
  }
  return {};
}

// The stepping rules given; the first mistake, or an empty text.
std::string CheckRules(const Given& given, TStepRules& rules) {
  if (given.skip) {
    if (std::string error = CheckSkip(*given.skip, rules); !error.empty()) return error;
  }
  if (given.only) {
    if (std::string error = CheckOnly(*given.only, rules); !error.empty()) return error;
  }
  if (given.end) {
    // The number is parsed only to validate it; the rules keep the text as given. --dwell differs:
    // its text is rebuilt from the number.
    if (!TryParseNumberText(*given.end)) return InvalidValue("--end", *given.end, kNumberHint);
    rules.EndLineText = *given.end;
  }
  if (given.every) {
    const std::optional<std::int32_t> every = TryParseNumberText(*given.every);
    if (!every || *every < 1) {
      return InvalidValue("--every", *given.every, "a whole number from 1 to 2147483647");
    }
    rules.Every = *every;
  }
  if (given.block_delete) {
    const std::optional<BlockDeleteMode> mode = kBlockDeleteModes.Of(*given.block_delete);
    if (!mode) {
      return InvalidValue("--block-delete", *given.block_delete,
                          ChoiceList(kBlockDeleteModes.words));
    }
    rules.BlockDelete = *mode;
  }
  for (const std::string& line : given.block_lines) {
    if (std::string error = CheckBlockLine(line); !error.empty()) return error;
  }
  // Assigned only once every line has passed. Without --block-line this leaves the list empty.
  rules.BlockLines = given.block_lines;
  return {};
}

// Checks the options together and fills `options`; returns the first
// mistake, or an empty text.
std::string Check(const Given& given, const Environment& environment, Options& options) {
  // The order of the checks decides which of several mistakes is reported, and some steps need the
  // results of earlier ones: the rules must be filled before --remove-steps asks whether there are
  // any. `options` is written along the way, so it is incomplete when a mistake is returned.
  if (given.port) {
    const std::optional<std::int32_t> port = TryParseNumberText(*given.port);
    if (!port || *port < 1 || *port > 16) {
      return InvalidValue("--port", *given.port, "an input port from 1 to 16");
    }
    // The setting counts from 0 and the option from 1: --port 3 is stored as 2.
    options.settings.PortIndex = *port - 1;
  }
  if (given.contact) {
    const std::optional<std::int32_t> contact = kContacts.Of(*given.contact);
    if (!contact) {
      return InvalidValue("--contact", *given.contact,
                          "no (normally open, M3) or nc (normally closed, M4)");
    }
    options.settings.ContactIndex = *contact;
  }
  if (given.start) {
    if (!TryParseNumberText(*given.start)) {
      return InvalidValue("--start", *given.start, kNumberHint);
    }
    // Zero and negative numbers pass here, as there is no lower limit on the start line.
    // start_given is kept apart because the text alone cannot tell a line the user named from a
    // default.
    options.settings.StartLineText = *given.start;
    options.start_given = true;
  }
  if (given.dwell) {
    const std::optional<std::int32_t> dwell = TryParseNumberText(*given.dwell);
    if (!dwell) return InvalidValue("--dwell", *given.dwell, kNumberHint);
    // Rebuilt from the number because the dwell ends up in the part program, where a hexadecimal
    // form would not do: $1F4 is written as 500.
    options.settings.DwellText = FormatNumberText(*dwell);
  }
  if (given.code_page) {
    // The outer optional is empty for an unknown word, the inner one for "auto". For "auto",
    // `page` therefore holds a value and *page is empty, which leaves the code page open; testing
    // the inner one would refuse "auto".
    const std::optional<std::optional<CodePage>> page = kCodePages.Of(*given.code_page);
    if (!page) return InvalidValue("--code-page", *given.code_page, ChoiceList(kCodePages.words));
    options.code_page = *page;
  }
  if (given.progress) {
    const std::optional<ProgressMode> mode = kProgressModes.Of(*given.progress);
    if (!mode) {
      return InvalidValue("--progress", *given.progress, ChoiceList(kProgressModes.words));
    }
    options.progress = *mode;
  }
  // Only kAuto gives way to the environment, so --progress none stays silent even when the
  // environment asks for progress lines. An auto that was written out gives way just as well.
  if (options.progress == ProgressMode::kAuto && environment.axis_progress_bar) {
    options.progress = ProgressMode::kFilter;
  }
  // Has to run before the checks of --remove-steps below, which read options.rules.
  if (std::string error = CheckRules(given, options.rules); !error.empty()) return error;

  if (given.rapid_rate) {
    const std::optional<double> rate = DecimalOf(*given.rapid_rate);
    // Zero is refused as a rate but allowed as a stop time further down.
    if (!rate || *rate <= 0) {
      return InvalidValue("--rapid-rate", *given.rapid_rate,
                          "a number of mm per minute above 0, such as 5000 or 2500.5");
    }
    options.rapid_rate = *rate;
  }
  if (given.stop_time) {
    const std::optional<double> time = DecimalOf(*given.stop_time);
    if (!time || *time < 0) {
      return InvalidValue("--stop-time", *given.stop_time,
                          "a number of seconds of 0 or more, such as 2 or 0.5");
    }
    options.stop_time = *time;
  }
  // Both values have been checked by now, so a malformed --rapid-rate is reported as such even
  // when --stats is missing too.
  if ((given.rapid_rate || given.stop_time) && !given.stats) {
    return "--rapid-rate and --stop-time go with --stats";
  }
  if (given.stats) {
    // Lists what writes, removes or checks. Settings and stepping rules such as --port or --skip
    // are not refused, because they determine the stops that the figures count.
    if (given.output || given.in_place || given.suffix || given.output_dir || given.remove_steps ||
        given.replace_steps || given.check) {
      return "--stats writes the program's figures to standard output and converts nothing; "
             "it cannot be used with -o, --in-place, --suffix, --output-dir, --remove-steps, "
             "--replace-steps or --check";
    }
    options.stats = true;
  }

  if (given.remove_steps && given.replace_steps) {
    return "--remove-steps and --replace-steps cannot be used together";
  }
  // With rules, the options of the conversion may be given as they were: the
  // settings then say which blocks stand there.
  if (given.remove_steps && (given.port || given.contact || given.dwell) && !options.rules.Any()) {
    return "--port, --contact and --dwell cannot be used with --remove-steps, which writes no "
           "step blocks; use --replace-steps";
  }
  // Can be true only when there are rules, as the check above has returned otherwise.
  options.blocks_given = given.remove_steps && (given.port || given.contact || given.dwell);
  // At most one of these two assignments runs, since giving both switches was refused above. With
  // neither, options.steps keeps its initial value.
  if (given.remove_steps) options.steps = StepsAction::kRemove;
  if (given.replace_steps) options.steps = StepsAction::kReplace;
  if (given.check && (given.remove_steps || given.replace_steps)) {
    return "--check cannot be used with --remove-steps or --replace-steps";
  }
  if (given.check && (given.output || given.in_place || given.suffix || given.output_dir)) {
    return "--check writes no file: it cannot be used with -o, --in-place, --suffix or "
           "--output-dir";
  }
  options.check = given.check;

  // Of the four ways to say where the output goes, only --suffix and --output-dir may be combined.
  // The choice of output_mode at the end relies on these refusals.
  if (given.in_place && given.suffix) return "--in-place and --suffix cannot be used together";
  if (given.in_place && given.output_dir) {
    return "--in-place and --output-dir cannot be used together";
  }
  if (given.output && (given.in_place || given.suffix || given.output_dir)) {
    return "-o cannot be used with --in-place, --suffix or --output-dir";
  }
  // An empty suffix would make SuffixedName return the input's own name, and a "/" would move the
  // output into another folder.
  if (given.suffix && (given.suffix->empty() || given.suffix->find('/') != std::string::npos)) {
    return InvalidValue("--suffix", *given.suffix, "a non-empty text without \"/\"");
  }
  if (given.output && given.output->empty()) {
    return InvalidValue("-o", *given.output, "a file name, or - for standard output");
  }
  if (given.output_dir && given.output_dir->empty()) {
    return InvalidValue("--output-dir", *given.output_dir, "the name of a folder");
  }
  const bool named_outputs = given.in_place || given.suffix || given.output_dir;
  std::vector<std::string> inputs = given.inputs;
  // Standard input stands in for a missing FILE only when it is not a terminal, where the command
  // would sit waiting for typing. With --in-place, --suffix or --output-dir it does not, because
  // the output's name is derived from the input's.
  if (inputs.empty() && !named_outputs && !environment.stdin_is_terminal) inputs = {"-"};
  if (inputs.empty()) return "no input file; give a file name, or - for standard input";
  for (const std::string& input : inputs) {
    if (input.empty())
      return "an empty file name names no file; give a file name, or - for standard input";
  }
  if (named_outputs) {
    for (const std::string& input : inputs) {
      // Also catches a "-" that was given explicitly: it has no name to add a suffix to and no
      // file to replace.
      if (input == "-") {
        return "standard input (-) cannot be used with --in-place, --suffix or --output-dir";
      }
    }
  } else if (inputs.size() > 1 && !given.check) {
    // Several inputs cannot share one output. --check is exempt because it writes no file; --stats
    // gets its own message, since the options named in the general one are refused with it.
    if (given.stats) return "--stats reads one FILE";
    return "several input files need --in-place, --suffix or --output-dir";
  }

  options.inputs = std::move(inputs);
  // --output-dir must be tested before --suffix: when both are given, the folder decides the mode
  // and the suffix only changes the name in it. --check and --stats end in the last branch, having
  // refused the options of the others.
  if (given.in_place) {
    options.output_mode = OutputMode::kInPlace;
  } else if (given.output_dir) {
    options.output_mode = OutputMode::kFolder;
    options.output_dir = *given.output_dir;
    options.suffix = given.suffix.value_or("");
  } else if (given.suffix) {
    options.output_mode = OutputMode::kSuffix;
    options.suffix = *given.suffix;
  } else {
    options.output_mode = OutputMode::kSingle;
    options.output = given.output.value_or("-");
  }
  return {};
}

}  // namespace

// A mistake does not stop the walk, so that --help or --version further on still wins: "--bogus
// --help" shows the help. Text that follows a wrong option is read as usual, as a file name or an
// option.
CommandLine ParseCommandLine(std::span<const std::string_view> args,
                             const Environment& environment) {
  Given given;
  std::string first_error;
  const auto fail = [&](std::string message) {
    // Keeps the first message only; later ones may just be consequences of it.
    if (first_error.empty()) first_error = std::move(message);
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" is standard input and not an option, and after "--" even "--port" is a file name.
    // An empty argument lands here too and is refused by Check. Whatever passes this test starts
    // with "-" and has at least two characters, which the arg[1] below needs.
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      given.inputs.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const OptionInfo* option = nullptr;
    std::string shown;                      // the option as written, for messages
    std::optional<std::string_view> value;  // a value attached to the option
    if (arg.starts_with("--")) {
      const std::string_view body = arg.substr(2);
      const std::size_t equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      // Only the first "=" separates: --suffix=a=b has the value "a=b". --suffix= has an empty
      // value, which counts as given and so does not take the next argument.
      if (equals != std::string_view::npos) value = body.substr(equals + 1);
      option = FindLong(name);
      shown = "--" + std::string(name);
    } else {
      option = FindShort(arg[1]);
      shown = std::string(arg.substr(0, 2));
      // Everything after the letter is its value, so -oout.nc writes to out.nc. Short switches
      // cannot be bundled: in -hx the "x" counts as a value, and -h takes none.
      if (arg.size() > 2) value = arg.substr(2);
    }
    if (option == nullptr) {
      fail("unknown option " + Quoted(shown));
      continue;
    }
    if (!option->takes_value()) {
      if (value) {
        fail("option " + shown + " takes no value");
        continue;
      }
      option->Store(given, {});
      continue;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        fail("option " + shown + " needs a value");
        continue;
      }
      // Takes the next argument whatever it looks like. This lets --start -5 work, but it also
      // makes "--output --check" name a file "--check". Advancing i keeps the value from being
      // read again as an argument.
      value = args[++i];
    }
    option->Store(given, *value);
  }

  CommandLine result;
  // The order sets the precedence: help, then version, then the first mistake of the walk, then
  // those of Check. If all pass, the action keeps its initial value.
  if (given.help) {
    result.action = Action::kHelp;
  } else if (given.version) {
    result.action = Action::kVersion;
  } else if (!first_error.empty()) {
    result.action = Action::kUsageError;
    result.error = std::move(first_error);
  } else if (std::string error = Check(given, environment, result.options); !error.empty()) {
    // Check may have filled part of result.options before it failed, so a caller must look at the
    // action before using them.
    result.action = Action::kUsageError;
    result.error = std::move(error);
  }
  return result;
}

// Returns copies of the forms in table order, without the pointers into Given, which is private to
// this code.
std::vector<OptionForm> OptionTable() {
  std::vector<OptionForm> table;
  for (const OptionInfo& option : kOptions) table.push_back(option.form);
  return table;
}

// Where the last component of `file` starts after its folder's separator
// ('/', on Windows also '\\'), or npos.
namespace {
std::size_t LastSeparator(std::string_view file) {
#ifdef _WIN32
  return file.find_last_of("/\\");
#else
  return file.rfind('/');
#endif
}
}  // namespace

// Puts the suffix before the last extension only: part.nc with _step gives part_step.nc, and
// a.tar.gz gives a.tar_step.gz.
std::string SuffixedName(std::string_view file, std::string_view suffix) {
  const std::size_t slash = LastSeparator(file);
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = file.rfind('.');
  std::string name;
  // The dot counts only after the first character of the last component. In "dir.v2/part" the dot
  // is at 3 and the base at 7, so it belongs to the folder and the result is dir.v2/part_step. In
  // ".hidden" both are 0, which gives .hidden_step.
  if (dot == std::string_view::npos || dot <= base) {
    name = file;
    name.append(suffix);
  } else {
    name = file.substr(0, dot);
    name.append(suffix);
    name.append(file.substr(dot));
  }
  return name;
}

// Returns a view into `file`, which must outlive it. A name that ends in a separator gives an
// empty view.
std::string_view BaseName(std::string_view file) {
  const std::size_t slash = LastSeparator(file);
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

// Makes one job per input, in the order given, from the names alone. It does not notice when two
// jobs name the same output.
std::vector<Job> PlanJobs(const Options& options) {
  std::vector<Job> jobs;
  for (const std::string& input : options.inputs) {
    switch (options.output_mode) {
      case OutputMode::kSingle:
        // With --check there may be several inputs in this mode; each of their jobs then carries
        // the same output "-".
        jobs.push_back({input, options.output});
        break;
      case OutputMode::kInPlace:
        jobs.push_back({input, input});
        break;
      case OutputMode::kSuffix:
        jobs.push_back({input, SuffixedName(input, options.suffix)});
        break;
      case OutputMode::kFolder: {
        std::string output = options.output_dir;
        // Check has refused an empty folder name, so adding "/" cannot turn it into the root
        // folder. The input's own folders are dropped: with --output-dir stepped, both x/a.nc and
        // y/a.nc become stepped/a.nc.
        if (!output.ends_with('/')) output += '/';
        output += SuffixedName(BaseName(input), options.suffix);
        jobs.push_back({input, std::move(output)});
        break;
      }
    }
  }
  return jobs;
}

std::string VersionText() { return std::string(kProgramName) + " " + KVT7_VERSION + "\n"; }

std::string HelpText() {
  // Kept by hand: names, ranges and defaults here have to be changed together with kOptions and
  // Check. The raw string ends at the first closing parenthesis followed by a double quote, so
  // that pair must not occur in the text.
  return R"(Usage: kvt7step-cli [OPTION]... [FILE]
  or:  kvt7step-cli [OPTION]... --in-place FILE...
  or:  kvt7step-cli [OPTION]... --suffix TEXT FILE...
  or:  kvt7step-cli [OPTION]... --output-dir DIR [--suffix TEXT] FILE...
  or:  kvt7step-cli [OPTION]... --check FILE...

Prepares a CNC part program for single-step execution. After every line from
the start line on, it inserts a step block of two lines: the mode code with
the input port (M3 normally open or M4 normally closed, then the port in two
digits, such as M301) and a dwell (G04P and the milliseconds, such as G04P500).
Every line of the result ends in CR LF; lone CR and lone LF count as breaks.
Bytes are never decoded: Chinese comments in GBK or UTF-8 pass unchanged. The
result is byte for byte what the window writes after opening the same file,
processing it with the same settings and exporting it.

FILE is converted to standard output; FILE - reads standard input, and so
does a command without FILE when standard input is not a terminal.

Output:
  -o, --output OUT    write to the file OUT instead (- is standard output)
      --in-place      replace each FILE by its conversion
      --suffix TEXT   write each FILE to a new file with TEXT put before the
                      extension: part.nc with --suffix _step gives part_step.nc
      --output-dir DIR
                      write each FILE under its own name (with the suffix,
                      when one is given) into the folder DIR; a FILE in DIR
                      itself is refused unless a suffix is given
  A file is written to a temporary file in its folder and takes the place of
  OUT only when it is complete and on the disk; after a failure or a kill the
  old file is untouched. Before anything is written, the command is refused
  when an output is an input (also standard output redirected to it, as in
  "kvt7step-cli f >> f"; use --in-place to replace a file), when two inputs
  are the same file, or when two outputs would be the same file; files are
  told apart by their identity, so links and other paths count as the file.

Step blocks of an earlier conversion:
      --remove-steps  remove the step blocks instead of inserting them: the
                      result is the program as it was before it was
                      converted, every line ending in CR LF. The blocks are
                      removed from the line that --start names, else from
                      the earliest line from which every line to the end is
                      followed by the same step block (that line is reported
                      on standard error). A FILE without step blocks from
                      that line on is a failure, and nothing is written
      --replace-steps
                      remove the step blocks as --remove-steps does and
                      insert blocks of the settings below after the same
                      lines: a part program converted with --port 1, then
                      with --replace-steps --port 3, is byte for byte that
                      part program, before any conversion, converted with
                      --port 3
  A step block is the two lines that a conversion writes: M3 or M4 and the
  port 00 to 16, then G04P and the dwell in plain decimal form. Into a file
  (standard output redirected to a file included) both work in one pass
  over FILE, and read it twice more only when its first lines suggest
  another start line than the one its end shows; to a pipe or a terminal
  they read FILE twice, first to find its blocks without writing. Standard
  input is held in memory.

Settings (the defaults are the window's starting values):
      --port N        input port, 1 to 16 (default 1)
      --contact no|nc
                      normally open, M3 (no, the default), or normally
                      closed, M4 (nc)
      --start N       first line that gets a step block (default 1; 0 or
                      less: every line; beyond the last line: none); with
                      --remove-steps and --replace-steps the first line
                      whose step block is removed (default: found)
      --dwell MS      dwell in milliseconds (default 500), written after G04P
                      in plain decimal form
      --code-page auto|936|utf8|single
                      auto (default): UTF-8 when the input starts with the
                      UTF-8 byte-order mark, or is valid UTF-8 and holds a
                      character beyond ASCII; 936 otherwise, as the window
                      decides when it opens a file. 936: bytes 0x81 to 0xFE
                      start a double-byte character, which keeps the byte
                      after it, even a CR or an LF; utf8 and single: every
                      CR and LF is a break. With auto, standard input that
                      is not ASCII is held in memory until the code page is
                      certain (for UTF-8: its end)
  N and MS are whole numbers from -2147483648 to 2147483647: decimal, or
  hexadecimal after $, x, X, 0x or 0X ($1A, 0x10), with a sign and leading
  spaces allowed. Anything else is an error.

Stepping rules (all off by default: a block after every line from the start
line; lines are numbered from 1 in the program before conversion):
      --skip LIST     no block after lines of these kinds: blank (spaces and
                      tabs only), comment (comments only), tape (a line
                      starting with %), name (O and digits, or : and digits),
                      end (the first line with M2 or M30, or the second tape
                      line, and every line after it); idle: all five
      --only LIST     a block only after lines of at least one of these
                      kinds: motion (an axis word X Y Z A B C U V W, and no
                      G4, G10 or G92), rapid (a motion line in the G0 mode),
                      toolchange (a T word or M6), nmultiple:K (an N word
                      whose value is a multiple of K)
      --end N         no block after lines numbered above N
      --every K       of the lines that the rules above leave, the 1st, the
                      (K+1)th, the (2K+1)th ... get a block
      --block-delete same|prefix|skip
                      after a block-delete line (/ or /1 to /9 at its
                      start): the block as after any line (same, the
                      default), each block line starting with the line's
                      own mark (prefix), or no block (skip)
      --block-line TEXT
                      a line of the block, repeated for each line; replaces
                      the two lines {mode}{port} and G04P{dwell}. {mode} is
                      M3 or M4, {port} the port in two digits, {dwell} the
                      dwell as written, {seconds} the dwell in seconds
                      (500 gives 0.5). Printable ASCII, no line break
  A line the reader cannot read (such as #1=2 or a word without a number) is
  of no skipped kind and of every --only kind: when in doubt, a block
  follows. The rules apply in the order: start line, end line, --skip,
  --block-delete skip, --only, --every. --remove-steps and --replace-steps
  given the same rules find the blocks where these rules put them (from
  line 1, or --start) and give back exactly the program before the
  conversion, or the same places with the new blocks (--remove-steps also
  takes the conversion's --port, --contact and --dwell: the blocks must
  then be the ones they write); a line that is not
  what the rules put there is a failure that names it, and nothing is
  written.

The check:
      --check         write no file, but for each FILE warnings on standard
                      output where a step block would do harm, as
                      FILE:LINE: warning: TEXT [KIND] (FILE - for standard
                      input). KIND is comp (a block while cutter radius
                      compensation G41/G42 is on), cycle (while a canned
                      cycle is active), end (on or after the program end),
                      call (after M98 or M99), own (a program line that reads
                      like a step block's line), port (no input port), dwell
                      (a negative dwell). The settings and rules above say
                      where the blocks go

The program's figures:
      --stats         convert nothing: write the program's figures as one JSON
                      object to standard output and nothing else: lines,
                      moves, extents and path lengths in mm, tools, feed and
                      spindle ranges, the lines whose motion cannot be read,
                      the step blocks FILE holds and the stops that a
                      conversion with the settings above would insert, and
                      the estimated time in seconds, each part apart
      --rapid-rate MM_MIN
                      the rapid rate for the time (default 5000 mm/min)
      --stop-time S   the time per stop for the operator's press (default 0 s)
  MM_MIN and S are decimal numbers, such as 2500 or 0.5.

Other options:
      --progress auto|none|filter
                      auto (default): a progress line when standard error is
                      a terminal and the input is 4 MiB or more; none: no
                      progress; filter: lines FILTER_PROGRESS=N (percent) on
                      standard error, as controller input filters report it
                      (auto gives these lines too when the environment holds
                      AXIS_PROGRESS_BAR=1)
  -h, --help          show this help and stop
      --version       show the version and stop
  Values may follow their option as the next argument or after "=".
  "--" ends the options.

Exit status:
  0  every file converted (with --check: checked, without warnings; with
     --stats: the figures written)
  1  a file failed (also: it holds no step blocks to remove or replace): the
     message is on standard error and no partial output file is left (other
     files given are still converted); or the command was refused because
     an output is an input or two names are the same file: nothing written
  2  the command line is wrong (also: an empty file name)
  3  --check found warnings (and no file failed)

Examples:
  kvt7step-cli --port 3 --contact nc --dwell 1000 part.nc -o part_step.nc
  kvt7step-cli --start 5 --in-place *.nc
  kvt7step-cli --replace-steps --port 3 part_step.nc -o part_port3.nc
  kvt7step-cli --remove-steps part_step.nc -o part.nc
  kvt7step-cli --skip idle --only motion --every 3 part.nc -o part_step.nc
  kvt7step-cli --block-line M01 part.nc -o part_optional_stops.nc
  kvt7step-cli --check --skip idle *.nc
  kvt7step-cli --stats --stop-time 2 part.nc   (the figures as JSON)
  kvt7step-cli --suffix _step a.nc b.nc     (writes a_step.nc and b_step.nc)
  kvt7step-cli --output-dir stepped *.nc    (writes stepped/a.nc, ...)
  some-program | kvt7step-cli > part_step.nc
)";
}

}  // namespace kvt7::cli
