#include "import3ds/import3ds.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "bytes/fourcc.h"
#include "core/classic_mode.h"
#include "import3ds/walker.h"
#include "persist/scoped_file.h"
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

// A stream has no length to trust; more than this is taken as its end. A 3DS file far larger
// than this is not made by any exporter, and a stream that never ends must not eat the memory.
constexpr size_t kMaxStreamBytes = size_t{256} << 20;

// Reads the whole file into an uninitialised buffer; false when it cannot be opened or the
// buffer cannot be had. A read error part way keeps what was read, which the walk then treats
// as the end of the file.
bool ReadFile(const char* path, std::unique_ptr<uint8_t[]>& out, size_t& size) {
  // A directory opens on some systems and reports a meaningless length: not a file to read.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) return false;
  NScopedFile file(path, "rb");
  if (!file) return false;
  std::FILE* f = file.get();
  size = 0;
  long length = -1;
  if (std::filesystem::is_regular_file(status) && std::fseek(f, 0, SEEK_END) == 0)
    length = std::ftell(f);
  std::rewind(f);
  bool ok = true;
  if (length >= 0) {
    out.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
    ok = out != nullptr;
    if (ok) size = std::fread(out.get(), 1, static_cast<size_t>(length), f);
  } else {  // not seekable (a pipe, a device): read in growing blocks, up to a bound
    size_t capacity = 0;
    for (;;) {
      if (size == capacity) {
        if (capacity >= kMaxStreamBytes) break;  // an endless stream (/dev/zero) ends here
        const size_t grown = capacity ? capacity * 2 : 65536;
        std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[grown]);
        if (!bigger) {
          ok = false;
          break;
        }
        if (size) std::memcpy(bigger.get(), out.get(), size);
        out = std::move(bigger);
        capacity = grown;
      }
      const size_t n = std::fread(out.get() + size, 1, capacity - size, f);
      if (n == 0) break;
      size += n;
    }
  }
  if (size == 0 && std::ferror(f)) ok = false;  // nothing readable at all
  return ok;
}

}  // namespace

NVectorObject* Import3DS(NImport3DSState& state, const char* path, int verbose) {
  state = NImport3DSState{};
  state.verbose = verbose;
  state.classic = IsClassicMode();
  if (!path) return nullptr;
  state.container = new (std::nothrow) NVectorObject(NamePart(path).c_str(), "CONT"_fourcc);
  if (!state.container) return nullptr;
  if (!ReadFile(path, state.file, state.fileSize)) {
    delete state.container;  // nothing refers to it yet
    state.container = nullptr;
    return nullptr;
  }
  le::ByteReader reader(state.file.get(), state.fileSize);
  state.complete = import3ds::Walk(state, reader, state.fileSize, 0);
  state.file.reset();  // "close" the file: its bytes are no longer needed
  state.mesh = nullptr;
  state.lastObject = nullptr;
  NVectorObject* container = state.container;
  container->Update(true);  // builds every stale local matrix
  return container;
}

const char* Describe3DSNote(N3DSNote note) {
  switch (note) {
    case N3DSNote::None:
      return "no problem";
    case N3DSNote::ShortHeader:
      return "a chunk header is cut short";
    case N3DSNote::ShortLength:
      return "a chunk length is shorter than its 6-byte header";
    case N3DSNote::ShortData:
      return "a chunk's data ends before its counts say";
    case N3DSNote::TooDeep:
      return "chunks are nested too deeply";
    case N3DSNote::OutOfMemory:
      return "a vertex or face array could not be allocated";
    case N3DSNote::PastFileEnd:
      return "a chunk running past the end of the file was cut there";
    case N3DSNote::PastParentEnd:
      return "a chunk running past its parent chunk was cut there";
    case N3DSNote::LongName:
      return "a name longer than 63 characters was cut to 63";
    case N3DSNote::UnterminatedName:
      return "a name without its terminating zero ended at its chunk's end";
    case N3DSNote::NoMesh:
      return "vertex, face or mapping data outside any mesh was read over";
    case N3DSNote::NoVertices:
      return "mapping coordinates before the mesh's vertex list were read over";
    case N3DSNote::ExtraMappings:
      return "mapping coordinates beyond the mesh's vertex count were read over";
    case N3DSNote::MappingRange:
      return "a texture coordinate too large for 16.16 was clamped";
    case N3DSNote::BadFaceIndex:
      return "a mesh whose faces refer past its vertex list was imported without its faces";
    case N3DSNote::BadMaterialFace:
      return "a face material chunk named faces past the face list; those were read over";
    case N3DSNote::TooManyMaterials:
      return "more materials than the importer keeps; the rest were ignored";
    case N3DSNote::Count:
      break;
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
