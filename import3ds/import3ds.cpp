#include "import3ds/import3ds.h"

#include <cstring>
#include <new>
#include <string>

#include "core/fourcc.h"
#include "import3ds/walker.h"
#include "vector/vector_object.h"

namespace {

// The path's name part: no directory (either separator), no extension.
std::string NamePart(const char* path) {
  const char* start = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') start = p + 1;
  std::string name(start);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Reads the whole file; false when it cannot be opened. A read error part way keeps what
// was read, which the walk then treats as the end of the file.
bool ReadFile(const char* path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  out.clear();
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  std::rewind(f);
  bool ok = true;
  try {
    if (length > 0) {
      out.resize(static_cast<size_t>(length));
      out.resize(std::fread(out.data(), 1, out.size(), f));
    } else if (length < 0) {  // not seekable: read in blocks
      uint8_t block[65536];
      size_t n;
      while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.insert(out.end(), block, block + n);
    }
  } catch (const std::bad_alloc&) {  // a file larger than memory counts as unreadable
    ok = false;
  }
  std::fclose(f);
  return ok;
}

}  // namespace

NVectorObject* Import3DS(NImport3DSState& state, const char* path, int verbose) {
  state = NImport3DSState{};
  state.verbose = verbose;
  if (!path) return nullptr;
  state.container = new (std::nothrow) NVectorObject(NamePart(path).c_str(), "CONT"_fourcc);
  if (!state.container) return nullptr;
  if (!ReadFile(path, state.file)) {
    delete state.container;  // nothing refers to it yet
    state.container = nullptr;
    return nullptr;
  }
  N3DSByteReader reader(state.file.data(), state.file.size());
  state.complete = import3ds::Walk(state, reader, state.file.size(), 0);
  std::vector<uint8_t>().swap(state.file);  // "close" the file: its bytes are no longer needed
  state.mesh = nullptr;
  state.lastObject = nullptr;
  NVectorObject* container = state.container;
  container->Update(true);  // builds every stale local matrix
  return container;
}

const char* Describe3DSNote(N3DSNote note) {
  switch (note) {
    case N3DSNote::None: return "no problem";
    case N3DSNote::ShortHeader: return "a chunk header is cut short";
    case N3DSNote::ShortLength: return "a chunk length is shorter than its 6-byte header";
    case N3DSNote::ShortData: return "a chunk's data ends before its counts say";
    case N3DSNote::TooDeep: return "chunks are nested too deeply";
    case N3DSNote::OutOfMemory: return "a vertex or face array could not be allocated";
    case N3DSNote::PastFileEnd: return "a chunk running past the end of the file was cut there";
    case N3DSNote::PastParentEnd: return "a chunk running past its parent chunk was cut there";
    case N3DSNote::LongName: return "a name longer than 63 characters was cut to 63";
    case N3DSNote::UnterminatedName: return "a name without its terminating zero ended at its chunk's end";
    case N3DSNote::NoMesh: return "vertex, face or mapping data outside any mesh was read over";
    case N3DSNote::NoVertices: return "mapping coordinates before the mesh's vertex list were read over";
    case N3DSNote::ExtraMappings: return "mapping coordinates beyond the mesh's vertex count were read over";
    case N3DSNote::MappingRange: return "a texture coordinate too large for 16.16 was clamped";
    case N3DSNote::BadFaceIndex: return "a mesh whose faces refer past its vertex list was imported without its faces";
    case N3DSNote::Count: break;
  }
  return "unknown";
}

void Print3DSNotes(const NImport3DSState& state, const char* prefix, std::FILE* out) {
  if (!state.complete && state.failure != N3DSNote::None)
    std::fprintf(out, "%s: damaged file: %s (chunk at offset 0x%lX); kept what was read before\n",
                 prefix, Describe3DSNote(state.failure),
                 static_cast<unsigned long>(state.failureOffset));
  for (int i = 1; i < static_cast<int>(N3DSNote::Count); ++i) {
    const auto note = static_cast<N3DSNote>(i);
    if (note == state.failure || !state.notes[i]) continue;
    std::fprintf(out, "%s: %s (%u time%s)\n", prefix, Describe3DSNote(note), state.notes[i],
                 state.notes[i] == 1 ? "" : "s");
  }
}
