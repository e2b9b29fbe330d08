// Makes the converter's bash completion at build time:
//   kvt7step-cli-completion TEMPLATE OUTPUT
// fills TEMPLATE (packaging/kvt7step-cli.bash.in) from the option table.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cli/completion.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvt7step-cli-completion TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kvt7step-cli-completion: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string template_text((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << kvt7::cli::FillCompletion(template_text);
  out.close();
  if (!out) {
    std::fprintf(stderr, "kvt7step-cli-completion: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
