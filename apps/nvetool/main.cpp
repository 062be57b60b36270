// nvetool: the command-line tool for Nerix files. Each command is registered by its own file.
#include "command.h"
#include "nerix_version.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace nvetool {
namespace {
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

void PrintHelp(FILE* out) {
  std::fprintf(out, "usage: nvetool COMMAND [ARGS...]\n\ncommands:\n");
  for (const Command& c : Commands()) std::fprintf(out, "  nvetool %s\n", c.usage);
}
}  // namespace

void RegisterCommand(const Command& command) { Commands().push_back(command); }
}  // namespace nvetool

int main(int argc, char** argv) {
  using namespace nvetool;
  if (argc > 1 && !std::strcmp(argv[1], "--version")) return NPrintVersion("nvetool");
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    PrintHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  // Several files may register the same name (for example "info" for world, 3DS and WAV
  // files); the first one that does not answer "not mine" (exit code -1) wins.
  bool known = false;
  for (const Command& c : Commands()) {
    if (std::strcmp(c.name, argv[1]) != 0) continue;
    known = true;
    int rc = c.run(argc - 1, argv + 1);
    if (rc != -1) return rc;
  }
  std::fprintf(stderr,
               known ? "nvetool %s: unsupported file\n"
                     : "nvetool: unknown command '%s' (see nvetool --help)\n",
               argv[1]);
  return known ? 1 : 2;
}
