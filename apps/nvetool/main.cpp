// nvetool: the command-line tool for Nerix files (the commands live in nvetool_core).
#include "command.h"

int main(int argc, char** argv) { return nvetool::RunTool(argc, argv); }
