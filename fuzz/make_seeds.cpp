// Writes a small seed corpus for every fuzz target with the engine's own writers:
//   make_seeds DIR   ->  DIR/<target>/seed_*
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import3ds/writer_3ds.h"
#include "imaging/bitmap.h"
#include "imaging/palette.h"
#include "persist/chunk_stream.h"
#include "persist/lzw8.h"
#include "platform/sample.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace {
// Set once by main before any seed function runs; Dir builds every target path on it.
std::string root;

// Creates one directory level only, so root must already exist. The result of mkdir is ignored,
// which lets a second run reuse the directories. The returned path has no trailing slash, so
// callers add their own.
std::string Dir(const char* target) {
  std::string d = root + "/" + target;
  mkdir(d.c_str(), 0755);
  return d;
}

// An empty vector skips fwrite and still leaves a zero-length file. fclose is called before ok is
// tested, so the file is closed after a short write too, and an error while flushing counts as
// failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Gives an empty vector when the file cannot be opened, the same as for an empty file.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

// A 256-colour PCX of w x h with runs and literal bytes, and its palette.
std::vector<uint8_t> Pcx(int w, int h) {
  std::vector<uint8_t> b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  // The header holds the last column and row, not the size, low byte first: a width of 7 is stored
  // as 6, 0.
  b[8] = static_cast<uint8_t>(w - 1);
  b[9] = static_cast<uint8_t>((w - 1) >> 8);
  b[10] = static_cast<uint8_t>(h - 1);
  b[11] = static_cast<uint8_t>((h - 1) >> 8);
  b[65] = 1;
  // Scan lines are padded to an even byte count: width 7 gives 8, width 16 stays 16.
  const int line = (w + 1) & ~1;
  b[66] = static_cast<uint8_t>(line);
  b[67] = static_cast<uint8_t>(line >> 8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < line; ++x) {
      uint8_t v = static_cast<uint8_t>((x / 3 + y) * 37);
      // In PCX a byte with both top bits set is a run count, so such a value needs a run of one in
      // front. For x / 3 + y = 6 the value is 222 (0xDE), written as C1 DE.
      if (v >= 0xC0) b.push_back(0xC1);
      b.push_back(v);
    }
  // Marks the 768 palette bytes that follow, so marker and palette are the last 769 bytes of the
  // file.
  b.push_back(0x0C);
  for (int i = 0; i < 256; ++i) {
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(static_cast<uint8_t>(255 - i));
    b.push_back(static_cast<uint8_t>(i * 7));
  }
  return b;
}

// One saved world serves three targets: the bytes are read back and copied unchanged. The bitmap
// is added before Save so that the world holds a texture when it is written.
void WorldSeeds() {
  NVectorWorld world;
  world.NewWorld();
  auto* texture = new NBitmap();
  texture->Create(8, 8, 8);
  world.TextureMaps().Add(texture);
  const std::string a = Dir("world") + "/seed_new.nve";
  world.Save(a.c_str());
  std::vector<uint8_t> bytes = ReadFile(a);
  WriteFile(Dir("chunk_stream") + "/seed_world.nve", bytes);
  WriteFile(Dir("objects") + "/seed_world.nve", bytes);
}

// A world with one small mesh, behind the six control bytes of fuzz_render in a few variants.
void RenderSeeds() {
  NVectorWorld world;
  world.NewWorld();
  auto* m = new NMeshObject(world.Root(), NVectorObject::kTagMesh);
  world.Root()->AddChild(m);
  NVertexArray* va = m->SetVertexCount(6);
  // Two rows of three points, each one deeper than the last: vertex 4 lands at (0, 0.5, 8).
  for (uint32_t i = 0; i < 6; ++i)
    va->Vertices()[i].position = NVector3(double(i % 3) - 1.0, double(i / 3) - 0.5, 4.0 + i);
  NFaceArray* fa = m->SetTriangleCount(2);
  NFace* f = fa->First();
  // Faces share no vertices: face 0 takes 0 to 2, face 1 takes 3 to 5. NextFace moves between
  // records, and the indices must be in place before ToDirectReferences converts them.
  for (uint32_t t = 0; t < 2; ++t, f = NextFace(f))
    for (uint32_t k = 0; k < 3; ++k) f->vertices[k].index = 3 * t + k;
  m->ToDirectReferences();
  const std::string temp = Dir("render") + "/world.tmp";
  world.Save(temp.c_str());
  const std::vector<uint8_t> bytes = ReadFile(temp);
  // The bare world lies in the corpus directory without control bytes, so it is removed once its
  // bytes are in memory.
  std::remove(temp.c_str());
  const uint8_t controls[][6] = {{0xFF, 0, 0, 0, 63, 47},
                                 {1, 0x1F, 0, 1, 100, 80},
                                 {5, 0xE0, 0x03, 3, 31, 17},
                                 {12, 0xFF, 0x3F, 4, 127, 127}};
  int n = 0;
  for (const auto& c : controls) {
    std::vector<uint8_t> seed(c, c + 6);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    WriteFile(Dir("render") + "/seed_" + std::to_string(n++) + ".bin", seed);
  }
}

// Writes a bitmap, a palette and a sample into one compressed stream, each under its own
// four-character tag. If the stream cannot be created, neither target gets this seed; if only the
// sample fails, the other two objects are still written.
void ObjectSeeds() {
  const std::string path = Dir("objects") + "/seed_objects.nve";
  NChunkStream s("NERIXOBJ", 1);
  if (!s.Create(path.c_str(), NChunkStream::kLzw8)) return;
  NBitmap bitmap;
  bitmap.Create(5, 3, 8);
  bitmap.Write(s, MakeFourCC("BMP "));
  NPalette palette;
  palette.Write(s, MakeFourCC("PAL "));
  NSample sample;
  if (sample.Create(40, 22000, 8, 1)) {
    // Alternates between 128 and 188 every five samples.
    for (int i = 0; i < 40; ++i) sample.buffer[i] = static_cast<uint8_t>(128 + 60 * ((i / 5) % 2));
    sample.Write(s, MakeFourCC("SMP "));
  }
  // Has to come before ReadFile opens the same path, or the copy could miss data the stream has
  // not yet written out.
  s.Close();
  WriteFile(Dir("chunk_stream") + "/seed_objects.nve", ReadFile(path));
}

void LzwSeeds() {
  const std::string d = Dir("lzw8");
  std::vector<uint8_t> plain;
  // Starts with repeats (0 for i up to 5, then 1, 1, 2) and varies faster later on. The largest
  // square, 2999 * 2999, still fits an int.
  for (int i = 0; i < 3000; ++i) plain.push_back(static_cast<uint8_t>((i * i) >> 5));
  // Each length packs a prefix of the same data, from empty input up to all 3000 bytes, with a new
  // encoder each time.
  for (size_t n : {size_t(0), size_t(7), size_t(300), plain.size()}) {
    NLzw8Encoder encoder;
    uint32_t packedLength = 0;
    auto block = encoder.Encode(plain.data(), static_cast<uint32_t>(n), packedLength);
    if (block)
      WriteFile(d + "/seed_" + std::to_string(n),
                std::vector<uint8_t>(block.get(), block.get() + packedLength));
  }
}

void PaletteSeeds() {
  const std::string d = Dir("palette");
  NPalette palette;
  for (int i = 0; i < 256; ++i)
    palette.SetColour(i, NColour{static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), 0, 0});
  palette.SavePal((d + "/seed.pal").c_str());
  palette.SaveText((d + "/seed.txt").c_str());
}

// A canonical 44-byte-header WAV: PCM, the given format, `frames` frames of a square wave.
std::vector<uint8_t> Wav(int channels, int rate, int bits, int frames) {
  // Bytes per frame, with bits rounded up to whole bytes: 16-bit stereo gives 4.
  const int block = channels * ((bits + 7) / 8);
  const uint32_t dataSize = static_cast<uint32_t>(frames * block);
  std::vector<uint8_t> b;
  auto text = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  text("RIFF");
  // The RIFF size leaves out its own 8-byte header: 44 - 8 = 36, plus the data. 100 frames of
  // 8-bit mono give 136.
  u32(36 + dataSize);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * block);
  u16(block);
  u16(bits);
  text("data");
  u32(dataSize);
  // The level changes every seven bytes, whatever the sample width.
  for (uint32_t i = 0; i < dataSize; ++i) b.push_back(static_cast<uint8_t>((i / 7) % 2 ? 200 : 56));
  return b;
}

void WavSeeds() {
  const std::string d = Dir("wav");
  WriteFile(d + "/seed_8bit_mono.wav", Wav(1, 22000, 8, 100));
  WriteFile(d + "/seed_16bit_stereo.wav", Wav(2, 44100, 16, 50));
}

// Width 7 needs a padding byte on each line, width 16 does not.
void PcxSeeds() {
  const std::string d = Dir("pcx");
  WriteFile(d + "/seed_7x3.pcx", Pcx(7, 3));
  WriteFile(d + "/seed_16x16.pcx", Pcx(16, 16));
}

void ThreeDsSeeds() {
  const std::string d = Dir("3ds");
  // Begin and End calls must pair up: mesh, light and camera go inside the 0x3D3D chunk, itself
  // inside 0x4D4D, and both are closed before the bytes are written.
  test3ds::Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Mesh("box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 0}, {1, 3, 2, 0}},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  w.Light("lamp", {1, 2, 3}, true);
  w.Camera("eye", {0, -10, 2});
  w.End().End();
  WriteFile(d + "/seed_scene.3ds", w.bytes);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  // Root must be set and created first, because Dir makes only the last level. The seed functions
  // can run in any order, as each makes the directories it uses.
  root = argv[1];
  mkdir(root.c_str(), 0755);
  WorldSeeds();
  RenderSeeds();
  ObjectSeeds();
  LzwSeeds();
  PaletteSeeds();
  PcxSeeds();
  ThreeDsSeeds();
  WavSeeds();
  return 0;
}
