/*
 * Fills the option set that the commands hand to the 3DS importer, and prints the messages an
 * import collected, passing each through Shown first.
 */
#include "import_options.h"

#include "platform/picture_texture.h"
#include "report.h"

N3DSImportOptions ToolImportOptions(int frameWidth, int frameHeight) {
  N3DSImportOptions options;
  options.pictures = LoadPictureTexture;
  options.frameWidth = frameWidth;
  options.frameHeight = frameHeight;
  return options;
}

void PrintImportMessages(const NImport3DSState& state, const char* prefix, std::FILE* out) {
  for (const std::string& m : state.messages)
    std::fprintf(out, "%s: %s\n", prefix, nvetool::Shown(m.c_str()).c_str());
}
