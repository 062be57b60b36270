// nveview: the world viewer ("ZUDura32 Viewer"). Usage: nveview [FILE.NVE | FILE.3DS]
#include "platform/program_entry.h"
#include "viewer_main.h"

int main(int argc, char** argv) { return NProgramEntry(argc, argv, ViewerMain, NProgramKind::Program); }
