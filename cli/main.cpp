// kvt7step-cli: the single-step conversion on the command line
// (cli/run_jobs.h).
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_jobs.h"

#ifdef _WIN32
#include "core/files/win32_text.h"

// The arguments as UTF-16, so that any file name arrives whatever the ANSI
// code page; the program holds them as UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> utf8;
  for (int i = 1; i < argc; ++i) utf8.push_back(kvt7::win32::Narrow(argv[i]));
  return kvt7::cli::RunProgram(std::vector<std::string_view>(utf8.begin(), utf8.end()));
}
#else
int main(int argc, char** argv) {
  return kvt7::cli::RunProgram(std::vector<std::string_view>(argv + 1, argv + argc));
}
#endif
