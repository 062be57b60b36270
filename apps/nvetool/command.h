// nvetool's commands register themselves, one file per command, so that each lives beside its
// own helpers and main.cpp never changes when a command is added.
#pragma once

namespace nvetool {

struct Command {
  const char* name;                   // first argument that selects the command
  const char* usage;                  // one line for --help, without the program name
  int (*run)(int argc, char** argv);  // argv[0] is the command name; returns the exit code
};

// Called from a static object in each command's file.
void RegisterCommand(const Command& command);

// The whole tool: --version, --help, or the command named by argv[1]; returns the exit code.
int RunTool(int argc, char** argv);

struct Registrar {
  explicit Registrar(const Command& command) { RegisterCommand(command); }
};

}  // namespace nvetool

// Usage: NVETOOL_COMMAND(dump, "dump FILE [--json]   the chunk tree of a chunk-stream file",
// RunDump);
#define NVETOOL_COMMAND(ident, usage, fn) \
  static const ::nvetool::Registrar nvetoolRegistrar_##ident({#ident, usage, fn})
