// nvetool's command registry, help and dispatch. Each command is registered by its own file.
#include "command.h"
#include "nerix_version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "report.h"

namespace nvetool {
namespace {
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

// One line of the help: a synopsis and what it does.
struct HelpLine {
  std::string synopsis;
  std::string summary;
};

// A command's usage text holds one or more forms "SYNOPSIS   SUMMARY" (two or more spaces
// between), several forms separated by "; " followed by the command's name again.
void SplitUsage(const Command& c, std::vector<HelpLine>& lines) {
  const std::string usage = c.usage;
  const std::string next = std::string("; ") + c.name + " ";
  size_t begin = 0;
  while (begin <= usage.size()) {
    size_t end = usage.find(next, begin);
    if (end == std::string::npos) end = usage.size();
    const std::string form = usage.substr(begin, end - begin);
    const size_t gap = form.find("  ");
    HelpLine line{form.substr(0, gap), ""};
    if (gap != std::string::npos) {
      const size_t text = form.find_first_not_of(' ', gap);
      if (text != std::string::npos) line.summary = form.substr(text);
    }
    lines.push_back(line);
    begin = end + 2;
  }
}

// The commands sorted by name (forms of one name in the order their files registered them),
// each summary starting in one column; a synopsis too long for the column keeps two spaces
// before its summary, so every line still reads "  SYNOPSIS  SUMMARY" (the man page is made
// from these lines).
void PrintHelp(FILE* out) {
  std::vector<const Command*> sorted;
  for (const Command& c : Commands()) sorted.push_back(&c);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Command* a, const Command* b) {
    return std::strcmp(a->name, b->name) < 0;
  });
  std::vector<HelpLine> lines;
  for (const Command* c : sorted) SplitUsage(*c, lines);
  constexpr size_t kMaxColumn = 44;
  size_t column = 0;
  for (const HelpLine& l : lines) {
    const size_t width = l.synopsis.size() + 8;  // "nvetool "
    if (width <= kMaxColumn) column = std::max(column, width);
  }
  std::fprintf(
      out, "usage: nvetool COMMAND [ARGS...] | nvetool --help | nvetool --version\n\ncommands:\n");
  for (const HelpLine& l : lines) {
    const size_t width = l.synopsis.size() + 8;
    const int pad = static_cast<int>(width < column ? column - width : 0) + 2;
    std::fprintf(out, "  nvetool %s%*s%s\n", l.synopsis.c_str(), pad, "", l.summary.c_str());
  }
}
}  // namespace

void RegisterCommand(const Command& command) { Commands().push_back(command); }

int RunTool(int argc, char** argv) {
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
               Shown(argv[1]).c_str());
  return known ? 1 : 2;
}

}  // namespace nvetool
