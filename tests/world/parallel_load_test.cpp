// Large face and vertex blocks are parsed in ranges on several threads. Whatever the thread
// count, a block must give the same arrays as one pass, and a damaged block the same refusal:
// checked on blocks whose records vary in length, including records whose references look like
// runs of short records (so a range's guessed first record is often wrong), and on whole world
// files loaded and saved again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bytes/le_bytes.h"
#include "persist/chunk_stream.h"
#include "support/child_process.h"
#include "support/test_files.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_blocks.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nerix_test::ReadFile;
using nerix_test::TempPath;
using nerix_test::WriteFile;

constexpr uint32_t kVertices = 60000;
constexpr int kMany = 7;

// Sets the load threads for one scope.
struct LoadThreadsScope {
  explicit LoadThreadsScope(int n) { SetLoadThreads(n); }
  ~LoadThreadsScope() { SetLoadThreads(0); }
};

void PutFace(Bytes& out, std::mt19937& random, const std::vector<uint16_t>& indices) {
  const size_t at = out.size();
  out.resize(at + kFileFaceHeader + 2 * indices.size());
  uint8_t* p = out.data() + at;
  le::Put16(p, static_cast<uint16_t>(kFileFaceHeader + 2 * indices.size()));
  p[2] = static_cast<uint8_t>(random() % 51);
  p[3] = static_cast<uint8_t>(indices.size());
  p[4] = static_cast<uint8_t>(random());
  p[5] = static_cast<uint8_t>(random());
  le::Put16(p + 6, static_cast<uint16_t>(random()));
  for (int k = 0; k < 4; ++k) le::Put32(p + 8 + 4 * k, static_cast<uint32_t>(random()));
  for (size_t k = 0; k < indices.size(); ++k) le::Put16(p + 24 + 2 * k, indices[k]);
}

// About `bytes` of face records in file form, faces of 0 to 12 references; with `lures`, every
// fifth record is one of 255 references that spell 24-byte records of none, false starts that
// a range's guess takes. All refer below kVertices.
Bytes FaceBlock(size_t bytes, bool lures, uint32_t* count) {
  std::mt19937 random(16);
  Bytes out;
  *count = 0;
  while (out.size() < bytes) {
    std::vector<uint16_t> indices;
    if (lures && *count % 5 == 4) {
      for (int k = 0; k < 255; ++k) indices.push_back(k % 12 == 0 ? 24 : 0);
    } else {
      indices.resize(random() % 13);
      for (uint16_t& i : indices) i = static_cast<uint16_t>(random() % kVertices);
    }
    PutFace(out, random, indices);
    ++*count;
  }
  return out;
}

// File offsets of the records of a face block.
std::vector<size_t> RecordStarts(const Bytes& block) {
  std::vector<size_t> starts;
  for (size_t at = 0; at < block.size(); at += le::Get16(block.data() + at)) starts.push_back(at);
  return starts;
}

struct Parsed {
  NFaceArray* faces = nullptr;
  const char* error = "";
  Parsed() = default;
  Parsed(const Parsed&) = delete;
  ~Parsed() { FreeMeshArray(faces); }
};

void ParseWith(int threads, const Bytes& block, uint32_t count, NVertexArray* vertices,
               Parsed& out) {
  LoadThreadsScope scope(threads);
  out.faces = ParseFaceBlock(block.data(), block.size(), count, vertices, &out.error);
}

TEST(ParallelLoad, FaceBlocksParseAlikeOnOneAndManyThreads) {
  NVertexArray* vertices = NewVertexArray(kVertices);
  ASSERT_NE(vertices, nullptr);
  for (bool lures : {false, true})
    for (NVertexArray* with : {vertices, static_cast<NVertexArray*>(nullptr)}) {
      SCOPED_TRACE(std::string(lures ? "with" : "without") + " false starts, " +
                   (with ? "direct" : "index form"));
      uint32_t count = 0;
      const Bytes block = FaceBlock(3 << 20, lures, &count);
      Parsed one, many;
      ParseWith(1, block, count, with, one);
      ParseWith(kMany, block, count, with, many);
      ASSERT_NE(one.faces, nullptr) << one.error;
      ASSERT_NE(many.faces, nullptr) << many.error;
      // Direct references name the same vertex array, so equal arrays are equal bytes.
      const size_t wide = sizeof(NFaceArray) + 4 * block.size() - 72 * size_t{count};
      EXPECT_EQ(std::memcmp(one.faces, many.faces, wide), 0);
      EXPECT_EQ(many.faces->count, count);
    }
  FreeMeshArray(vertices);
}

// Each damage is made to a fresh copy of the block; the refusal must be the one-pass parser's.
struct Damage {
  const char* what;
  const char* reason;
  std::function<void(Bytes&, uint32_t&, const std::vector<size_t>&)> make;
};

TEST(ParallelLoad, DamagedFaceBlocksAreRefusedAlikeOnOneAndManyThreads) {
  for (bool lures : {false, true}) {
    SCOPED_TRACE(lures ? "with false starts" : "without false starts");
    uint32_t count = 0;
    const Bytes block = FaceBlock(3 << 20, lures, &count);
    const std::vector<size_t> starts = RecordStarts(block);
    const size_t middle = starts.size() / 2, last = starts.size() - 1;
    auto badLength = [](Bytes& b, size_t at) {
      le::Put16(b.data() + at, le::Get16(b.data() + at) + 2);
    };
    auto badIndex = [](Bytes& b, size_t at) {
      // the first reference of the record at `at` names no vertex; false when it has none
      if (b[at + 3] == 0) return false;
      le::Put16(b.data() + at + 24, 65535);
      return true;
    };
    auto firstWithReferences = [&](size_t from) {
      while (block[starts[from] + 3] == 0) ++from;
      return starts[from];
    };
    const char* kLength = "face record length disagrees with its vertex count";
    const char* kIndex = "face refers to a vertex past the vertex count";
    const char* kPast = "face records run past their block";
    const char* kLonger = "face block is longer than its records";
    const std::vector<Damage> damages = {
        {"length of the first record", kLength,
         [&](Bytes& b, uint32_t&, auto& s) { badLength(b, s[0]); }},
        {"length of a middle record", kLength,
         [&](Bytes& b, uint32_t&, auto& s) { badLength(b, s[middle]); }},
        {"length of the last record", kLength,
         [&](Bytes& b, uint32_t&, auto& s) { badLength(b, s[last]); }},
        {"index in the last record with references", kIndex,
         [&](Bytes& b, uint32_t&, auto& s) {
           size_t r = last;
           while (!badIndex(b, s[r])) --r;
         }},
        {"index early, length later: the index is met first", kIndex,
         [&](Bytes& b, uint32_t&, auto& s) {
           badIndex(b, firstWithReferences(10));
           badLength(b, s[last - 3]);
         }},
        {"length early, index later: the length is met first", kLength,
         [&](Bytes& b, uint32_t&, auto& s) {
           badLength(b, s[10]);
           badIndex(b, firstWithReferences(middle));
         }},
        {"count one above the records", kPast, [](Bytes&, uint32_t& c, auto&) { ++c; }},
        {"count one below the records", kLonger, [](Bytes&, uint32_t& c, auto&) { --c; }},
        {"block cut inside its last record", kPast,
         [](Bytes& b, uint32_t&, auto&) { b.pop_back(); }},
        {"block one byte longer", kLonger, [](Bytes& b, uint32_t&, auto&) { b.push_back(0); }},
    };
    NVertexArray* vertices = NewVertexArray(kVertices);
    ASSERT_NE(vertices, nullptr);
    for (const Damage& d : damages) {
      Bytes damaged = block;
      uint32_t n = count;
      d.make(damaged, n, starts);
      Parsed one, many;
      ParseWith(1, damaged, n, vertices, one);
      ParseWith(kMany, damaged, n, vertices, many);
      EXPECT_EQ(one.faces, nullptr) << d.what;
      EXPECT_EQ(many.faces, nullptr) << d.what;
      EXPECT_STREQ(one.error, d.reason) << d.what;
      EXPECT_STREQ(many.error, d.reason) << d.what;
    }
    FreeMeshArray(vertices);
  }
}

// Offset and length of the contents of the first "DATA" chunk inside a "FACE" container.
bool FindFaceData(const std::string& path, uint32_t* at, uint32_t* length) {
  NChunkStream s;
  if (!s.Open(path.c_str())) return false;
  std::function<bool(FourCC)> walk = [&](FourCC container) {
    for (;;) {
      const FourCC t = s.NextChunk();
      if (!t) return false;
      if (t == NChunkStream::kEnd) return false;
      if (s.Current().kind == NChunkStream::kSubs) {
        if (walk(t)) return true;
        continue;
      }
      if (t == MakeFourCC("DATA") && container == MakeFourCC("FACE")) {
        *at = s.Current().position + NChunkStream::kHeaderSize;
        *length = s.Current().size - NChunkStream::kHeaderSize;
        return true;
      }
      s.EndChunk();
    }
  };
  return walk(NChunkStream::kMain);
}

// A world with a mesh whose blocks are large enough to be read and parsed in ranges, saved.
Bytes BigWorldFile(const std::string& path, size_t faceBytes = 2 << 20) {
  NVectorWorld world;
  world.NewWorld();
  auto* mesh = new NMeshObject(world.Root(), MakeFourCC("MESH"));
  mesh->SetName("big");
  world.Root()->AddChild(mesh);
  std::mt19937 random(5);
  NVertexArray* va = mesh->SetVertexCount(kVertices);
  for (uint32_t i = 0; i < kVertices; ++i) {
    NVertex& v = va->Vertices()[i];
    v.position = NVector3(random() * 1e-3, -double(random()), i * 0.25);
    v.normal = NVector3(0, 1.0 / (i + 1), 0);
    v.textureU = static_cast<int32_t>(random());
    v.textureV = -static_cast<int32_t>(i);
  }
  uint32_t count = 0;
  const Bytes block = FaceBlock(faceBytes, true, &count);
  const char* error = "";
  mesh->faceArray = ParseFaceBlock(block.data(), block.size(), count, nullptr, &error);
  mesh->flags |= NVectorObject::kVertexIndex;
  mesh->ToDirectReferences();
  if (!mesh->TestFlags(NVectorObject::kVertexAddress) || !world.Save(path.c_str())) return {};
  return ReadFile(path);
}

TEST(ParallelLoad, WorldsLoadAndSaveAgainAlikeOnOneAndManyThreads) {
  const std::string path = TempPath("parallel"), again = TempPath("parallel_again");
  const Bytes file = BigWorldFile(path);
  ASSERT_GT(file.size(), size_t{4} << 20);
  for (int threads : {1, 2, kMany}) {
    LoadThreadsScope scope(threads);
    NVectorWorld w;
    ASSERT_TRUE(w.Load(path.c_str())) << threads << ": " << w.LastError();
    NMeshObject* mesh = nullptr;
    for (auto* k = w.Root()->firstChild; k; k = k->nextSibling)
      if (NMeshObject::Exactly(k)) mesh = NMeshObject::Exactly(k);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->OwnVertexCount(), kVertices);
    EXPECT_TRUE(mesh->TestFlags(NVectorObject::kVertexAddress));
    ASSERT_TRUE(w.Save(again.c_str())) << w.LastError();
    EXPECT_TRUE(ReadFile(again) == file) << threads << " threads";
  }
  std::remove(again.c_str());

  // A damaged face block in the file: the same reason from the loader on any thread count.
  uint32_t at = 0, length = 0;
  ASSERT_TRUE(FindFaceData(path, &at, &length));
  Bytes damaged = file;
  const size_t record = RecordStarts(Bytes(file.begin() + at, file.begin() + at + length))[1000];
  le::Put16(damaged.data() + at + record, le::Get16(damaged.data() + at + record) + 2);
  WriteFile(path, damaged);
  for (int threads : {1, kMany}) {
    LoadThreadsScope scope(threads);
    NVectorWorld w;
    EXPECT_FALSE(w.Load(path.c_str()));
    EXPECT_EQ(w.LastError(), "face record length disagrees with its vertex count") << threads;
  }
  std::remove(path.c_str());
}

// A small world has nothing to split: saving and loading it start no thread (the pool starts
// on the first work that splits), so a program that forks after a small save forks alone.
TEST(ParallelLoad, SmallWorldsSaveAndLoadWithoutStartingAThread) {
  if (nerix_test::ThreadsOfThisProcess() != 1) GTEST_SKIP() << "threads already run (run alone)";
  const std::string path = TempPath("small");
  NVectorWorld w;
  w.NewWorld();
  ASSERT_TRUE(w.Save(path.c_str())) << w.LastError();
  NVectorWorld back;
  ASSERT_TRUE(back.Load(path.c_str())) << back.LastError();
  EXPECT_EQ(nerix_test::ThreadsOfThisProcess(), 1);
  std::remove(path.c_str());
}

// Saving encodes a large face block window by window, in ranges on the pool's threads, while
// the windows before it are written: the file must be the one a single thread writes, byte for
// byte, at any thread count. Records of 0 to 255 references over several windows, so ranges and
// windows end at records of every length.
TEST(ParallelLoad, LargeWorldsSaveAlikeOnOneAndManyThreads) {
  const std::string path = TempPath("parallel_save"), again = TempPath("parallel_save_again");
  Bytes one;
  NVectorWorld w;
  {
    LoadThreadsScope scope(1);
    one = BigWorldFile(path, 13 << 20);
    ASSERT_TRUE(w.Load(path.c_str())) << w.LastError();
  }
  ASSERT_GT(one.size(), size_t{13} << 20);
  for (int threads : {1, 2, 3, kMany}) {
    LoadThreadsScope scope(threads);
    ASSERT_TRUE(w.Save(again.c_str())) << threads << ": " << w.LastError();
    EXPECT_TRUE(ReadFile(again) == one) << threads << " threads";
  }
  std::remove(path.c_str());
  std::remove(again.c_str());
}

}  // namespace
