#include "load_world.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vector/vector_world.h"

bool IsWorldFile(const char* path) {
  const size_t n = std::strlen(path);
  if (n >= 4 && strcasecmp(path + n - 4, ".nve") == 0) return true;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char sig[8] = {};
  const bool match = std::fread(sig, 1, 8, f) == 8 && std::memcmp(sig, "VECTFILE", 8) == 0;
  std::fclose(f);
  return match;
}

bool LoadWorldFile(const char* path, NVectorWorld& world, std::string& error) {
  if (world.Load(path)) return true;
  error = world.LastError();
  if (error.empty()) error = "not a readable world file";
  return false;
}
