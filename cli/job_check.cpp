#include "cli/job_check.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/files/file_system.h"

#ifdef _WIN32
#include <windows.h>

#include "core/files/win32_text.h"
#endif

namespace kvt7::cli {

namespace {

// Where a name leads: an existing regular file, or a new file to be made in
// a folder; nothing to compare otherwise (a missing folder, a device, a pipe).
struct Place {
  enum class Kind : std::uint8_t { kNone, kFile, kNew };
  Kind kind = Kind::kNone;
  FileInfo info;     // kFile: the file; kNew: the folder that would hold it
  std::string name;  // kNew: the name in that folder
};

#ifdef _WIN32
// Windows finds names without regard to letter case, in every script (as its
// file systems compare them: each character by its upper case form).
std::string Folded(std::string name) {
  std::wstring wide = win32::Widen(name);
  if (wide.empty()) return name;
  const int size = static_cast<int>(wide.size());
  std::wstring upper(wide.size(), L'\0');
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), size,
                      nullptr, nullptr, 0) != size) {
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
  }
  return win32::Narrow(upper);
}
#else
std::string Folded(std::string name) { return name; }
#endif

Place PlaceOf(const std::string& name, StandardStream stream) {
  FileSystem& files = ActiveFileSystem();
  Place place;
  FileInfo info;
  FileError error;
  if (name == "-") {
    error = files.StatStandardStream(stream, info);
  } else {
    error = Retrying([&] { return files.StatPath(name, true, info); });
    if (error.kind == FileError::Kind::kNotFound) {
      FileInfo folder;
      const std::string folder_name = files.FolderOf(name);
      if (!Retrying([&] { return files.StatPath(folder_name, true, folder); }) &&
          folder.type == FileInfo::Type::kFolder) {
        place.kind = Place::Kind::kNew;
        place.info = folder;
        place.name = Folded(files.BaseName(name));
      }
      return place;
    }
  }
  if (!error && info.type == FileInfo::Type::kRegular) {
    place.kind = Place::Kind::kFile;
    place.info = info;
  }
  return place;
}

bool Same(const Place& a, const Place& b) {
  return a.kind != Place::Kind::kNone && a.kind == b.kind && a.info.SameFile(b.info) &&
         a.name == b.name;
}

// What tells places apart, for finding a place among many at once.
using Key = std::tuple<Place::Kind, std::uint64_t, std::uint64_t, std::string>;
Key KeyOf(const Place& place) {
  return {place.kind, place.info.volume, place.info.index, place.name};
}

std::string Shown(const std::string& name, StandardStream stream) {
  if (name == "-") {
    return stream == StandardStream::kInput ? "standard input" : "standard output";
  }
  return "\"" + name + "\"";
}

}  // namespace

std::vector<std::string> CheckJobs(const std::vector<Job>& jobs, OutputMode mode) {
  const std::size_t count = jobs.size();
  std::vector<Place> inputs;
  std::vector<Place> outputs;
  for (const Job& job : jobs) {
    inputs.push_back(PlaceOf(job.input, StandardStream::kInput));
    outputs.push_back(mode == OutputMode::kInPlace ? inputs.back()
                                                   : PlaceOf(job.output, StandardStream::kOutput));
  }
  const auto input = [&](std::size_t i) { return Shown(jobs[i].input, StandardStream::kInput); };
  const auto output = [&](std::size_t i) { return Shown(jobs[i].output, StandardStream::kOutput); };

  // Each place's first input, and first output: a run of many files needs no
  // comparison of every pair.
  std::map<Key, std::size_t> first_input;
  std::vector<std::string> clashes;
  for (std::size_t i = 0; i < count; ++i) {
    if (inputs[i].kind == Place::Kind::kNone) continue;
    const auto [at, added] = first_input.emplace(KeyOf(inputs[i]), i);
    if (added) continue;
    clashes.push_back("refusing to convert " + input(at->second) + " and " + input(i) +
                      ": they are the same file");
  }
  // In place, each output is its own input: the inputs' clashes are all.
  if (mode == OutputMode::kInPlace) return clashes;
  for (std::size_t i = 0; i < count; ++i) {
    if (!Same(outputs[i], inputs[i])) continue;
    std::string clash = "refusing to write " + output(i) + ": it is the same file as " +
                        (jobs[i].input == "-" ? input(i) : "the input " + input(i));
    if (mode == OutputMode::kFolder) {
      clash += "; add --suffix, or use --in-place to replace it by its conversion";
    } else if (jobs[i].output != "-" && jobs[i].input != "-") {
      clash += "; use --in-place to replace it by its conversion";
    }
    clashes.push_back(std::move(clash));
  }
  std::map<Key, std::size_t> first_output;
  for (std::size_t i = 0; i < count; ++i) {
    if (outputs[i].kind == Place::Kind::kNone) continue;
    const auto [at, added] = first_output.emplace(KeyOf(outputs[i]), i);
    const std::size_t j = at->second;
    // The same input twice gives the same output twice: said above.
    if (added || Same(inputs[i], inputs[j])) continue;
    if (jobs[i].output == jobs[j].output) {
      clashes.push_back("refusing to write " + output(j) + " twice, as the conversion of " +
                        input(j) + " and of " + input(i));
    } else {
      clashes.push_back("refusing to write " + output(j) + " and " + output(i) +
                        ", the conversions of " + input(j) + " and " + input(i) +
                        ": they are the same file");
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (outputs[i].kind == Place::Kind::kNone) continue;
    const auto other = first_input.find(KeyOf(outputs[i]));
    if (other == first_input.end() || other->second == i) continue;
    clashes.push_back("refusing to write " + output(i) + ", the conversion of " + input(i) +
                      ": it is the same file as the input " + input(other->second));
  }
  return clashes;
}

}  // namespace kvt7::cli
