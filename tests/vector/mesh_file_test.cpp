/*
 * Saves meshes to chunk files and loads them again, and feeds the loader hand-made files, good and
 * bad. For the hand-made ones, FileFace and FileVertices produce raw record bytes, MeshChunks
 * holds them with their declared counts, WriteMesh puts them in chunks, and ReadBack passes the
 * file to NMeshObject::Read. The round trip tests and the index limit test fill a mesh in memory,
 * turn its vertex indices into addresses with ToDirectReferences, and only then call Write.
 * References are compared as offsets from their own vertex array, since two meshes hold their
 * vertices at different addresses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/chunk_files.h"
#include "bytes/le_bytes.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_blocks.h"
#include "vector/mesh_object.h"
#include "support/le_bytes.h"

namespace {

using nerix_test::TempPath;
using nerix_test::WriteThenOpen;

using Knot = NKnot<NObject>;
using Bytes = std::vector<uint8_t>;
constexpr FourCC kMesh = MakeFourCC("MESH");
constexpr FourCC kHead = MakeFourCC("HEAD");
constexpr FourCC kData = MakeFourCC("DATA");

void Put16(Bytes& b, uint16_t v) { nerix_test::AppendLe16(b, v); }
void Put32(Bytes& b, uint32_t v) { nerix_test::AppendLe32(b, v); }
void PutD(Bytes& b, double d) { nerix_test::AppendLeDouble(b, d); }

// One face record in file form; `length` 0 means the correct 24 + 2n.
Bytes FileFace(std::vector<uint16_t> indices, uint16_t length = 0, int count = -1) {
  Bytes b;
  const uint8_t n = uint8_t(count >= 0 ? count : int(indices.size()));
  // Three indices make 24 + 2 * 3 = 30 bytes; an explicit length is stored unchecked, which lets a
  // test make the record contradict itself.
  Put16(b, length ? length : uint16_t(24 + 2 * n));
  b.push_back(7);  // mode
  b.push_back(n);
  b.push_back(0x5A);  // reserved
  b.push_back(4);     // phong
  Put16(b, 0x8123);   // colour word
  Put32(b, 1), Put32(b, uint32_t(-2)), Put32(b, 3), Put32(b, uint32_t(-4));
  for (uint16_t i : indices) Put16(b, i);
  return b;
}

// Builds 56-byte records: six doubles and two 32-bit texture values. Double k of vertex i is 10i +
// k + 0.5, so the last double of vertex 2 is 25.5, and a shifted or swapped field shows up as a
// wrong number.
Bytes FileVertices(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 6; ++k) PutD(b, i * 10 + k + 0.5);
    Put32(b, uint32_t(i * 65536)), Put32(b, uint32_t(-i));
  }
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The defaults describe a well-formed mesh, one triangle over three vertices, so a test alters
// just the part it is about. Counts are kept apart from the data bytes and may disagree with them.
struct MeshChunks {
  uint32_t headSize = 172;
  bool face = true;
  uint32_t faceCount = 1;
  Bytes faceData = FileFace({0, 1, 2});
  bool vert = true;
  uint32_t vertCount = 3;
  Bytes vertData = FileVertices(3);
};

void WriteMesh(NChunkStream& w, const MeshChunks& c) {
  w.BeginChunk(kMesh, NChunkStream::kSubs);
  Bytes head(c.headSize, 0);
  w.BeginChunk(kHead, 0), w.WriteBlock(head.data(), uint32_t(head.size())), w.EndChunk();
  // Writes a counted section: a HEAD of eight bytes, the count and a zero, then the records in
  // DATA. The count goes in as given, whatever the data holds.
  auto section = [&](FourCC tag, uint32_t count, const Bytes& data) {
    w.BeginChunk(tag, NChunkStream::kSubs);
    Bytes n;
    Put32(n, count), Put32(n, 0);
    w.BeginChunk(kHead, NChunkStream::kNone), w.WriteBlock(n.data(), 8), w.EndChunk();
    w.BeginChunk(kData, 0);
    if (!data.empty()) w.WriteBlock(data.data(), uint32_t(data.size()));
    w.EndChunk();
    w.EndChunk();
  };
  if (c.face) section(MakeFourCC("FACE"), c.faceCount, c.faceData);
  if (c.vert) section(MakeFourCC("VERT"), c.vertCount, c.vertData);
  w.EndChunk();
}

// Writes the chunks, reads them into a fresh mesh; returns Read's result.
int ReadBack(const MeshChunks& c, NMeshObject& m) {
  std::string path = TempPath("mesh");
  NChunkStream r;
  // -1 marks a failure to make or find the chunk, so it can't be mistaken for the 0 with which
  // Read refuses a mesh.
  if (!WriteThenOpen(path, r, [&](NChunkStream& w) { WriteMesh(w, c); })) return -1;
  int result = r.NextChunk() == kMesh ? m.Read(r) : -1;
  r.Close();
  std::remove(path.c_str());
  return result;
}

TEST(MeshFile, WriteThenReadRestoresEverythingAndWidensFaces) {
  NMeshObject m(nullptr, kMesh);
  m.SetName("teapot");
  m.SetPosition(NVector3(1, 2, 3));
  NVertexArray* va = m.SetVertexCount(5);
  for (int i = 0; i < 5; ++i) {
    va->Vertices()[i].position = NVector3(i, -i, 0.25 * i);
    va->Vertices()[i].normal = NVector3(0, 1.0 / (i + 1), 0);
    va->Vertices()[i].textureU = i * 1000;
    va->Vertices()[i].textureV = -i;
    va->Vertices()[i].screenX = 77;  // pipeline state: not stored
  }
  // Records vary in length with their vertex count, so the array is sized by summed bytes as well
  // as by count.
  const size_t bytes = FaceRecordSize(4) + FaceRecordSize(3);
  m.faceArray = NewFaceArray(2, bytes);
  NFace* f = m.faceArray->First();
  f->size = uint16_t(FaceRecordSize(4)), f->vertexCount = 4, f->mode = 13, f->reserved = 1;
  f->phong = 16, f->colourWord = 0xC00F, f->normalX = -5, f->normalY = 6, f->normalZ = 7;
  f->plane = -8;
  for (int k = 0; k < 4; ++k) f->vertices[k].index = uint32_t(4 - k);
  // f must have its size and vertexCount before this step, as the place of the next record depends
  // on how long f is.
  NFace* g = NextFace(f);
  g->size = uint16_t(FaceRecordSize(3)), g->vertexCount = 3, g->mode = 6;
  for (int k = 0; k < 3; ++k) g->vertices[k].index = uint32_t(k);
  // kVertexIndex says that the faces hold indices; ToDirectReferences then replaces them with
  // addresses and the flags follow.
  m.flags |= NVectorObject::kVertexIndex | NVectorObject::kVertexBox | NVectorObject::kBackCulling;
  ASSERT_EQ(m.ToDirectReferences(), 1);
  m.InitBoundingBox();

  std::string path = TempPath("meshrt");
  NChunkStream r;
  ASSERT_TRUE(WriteThenOpen(path, r, [&](NChunkStream& w) { ASSERT_EQ(m.Write(w, kMesh), 1); }));
  ASSERT_EQ(r.NextChunk(), kMesh);
  // The chunk layout: HEAD 172, FACE { HEAD 8, DATA 24+2n per face }, VERT { HEAD 8, DATA 56 each
  // }.
  NChunkStream probe;
  // A second stream walks the layout, which leaves r standing in the MESH chunk for the Read
  // below.
  ASSERT_TRUE(probe.Open(path.c_str()));
  probe.NextChunk();
  EXPECT_EQ(probe.NextChunk(), kHead);
  EXPECT_EQ(probe.Current().size, 12u + 172u);
  probe.EndChunk();
  EXPECT_EQ(probe.NextChunk(), MakeFourCC("FACE"));
  EXPECT_EQ(probe.NextChunk(), kHead);
  EXPECT_EQ(probe.Current().kind, NChunkStream::kNone);
  probe.EndChunk();
  EXPECT_EQ(probe.NextChunk(), kData);
  // 12 + 32 + 30 = 74 bytes: the chunk header, the four-vertex face and the three-vertex face,
  // with two bytes for each index.
  EXPECT_EQ(probe.Current().size, 12u + (24 + 8) + (24 + 6));
  probe.EndChunk();
  // kEnd marks the end of FACE and returns to the level above, where the next call finds VERT.
  EXPECT_EQ(probe.NextChunk(), NChunkStream::kEnd);
  EXPECT_EQ(probe.NextChunk(), MakeFourCC("VERT"));
  probe.NextChunk();
  probe.EndChunk();
  EXPECT_EQ(probe.NextChunk(), kData);
  EXPECT_EQ(probe.Current().size, 12u + 5 * 56);
  probe.Close();

  // The tag differs from the file's on purpose, so the check on b.tag proves that Read replaces
  // it.
  NMeshObject b(nullptr, MakeFourCC("EMTY"));
  ASSERT_EQ(b.Read(r), 1) << b.ReadError();
  r.Close();
  std::remove(path.c_str());
  EXPECT_STREQ(b.name, "teapot");
  EXPECT_EQ(b.tag, kMesh);
  EXPECT_EQ(b.id, m.id);
  EXPECT_EQ(b.position, NVector3(1, 2, 3));
  EXPECT_TRUE(b.TestFlags(NVectorObject::kVertexAddress | NVectorObject::kBackCulling));
  EXPECT_FALSE(b.TestFlags(NVectorObject::kVertexIndex));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.vertexBox[i], m.vertexBox[i]);
  ASSERT_EQ(b.OwnVertexCount(), 5u);
  for (int i = 0; i < 5; ++i) {
    const NVertex &x = m.Vertices()[i], &y = b.Vertices()[i];
    EXPECT_EQ(y.position, x.position);
    EXPECT_EQ(y.normal, x.normal);
    EXPECT_EQ(y.textureU, x.textureU);
    EXPECT_EQ(y.textureV, x.textureV);
    // screenX was 77 in the source mesh; it has no place in the 56 stored bytes and comes back as
    // 0.
    EXPECT_EQ(y.screenX, 0);
  }
  ASSERT_EQ(b.OwnFaceCount(), 2u);
  const NFace* bf = b.FirstFace();
  // Records grow back to their in-memory width.
  EXPECT_EQ(std::memcmp(bf, m.FirstFace(), 24 - 0), 0);
  // The comparison above covers the 24-byte header only, because the references behind it are
  // addresses into different arrays.
  EXPECT_EQ(bf->size, FaceRecordSize(4));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bf->vertices[k].vertex, b.Vertices() + (4 - k));
  const NFace* bg = NextFace(bf);
  EXPECT_EQ(bg->mode, 6);
  EXPECT_EQ(bg->vertices[2].vertex, b.Vertices() + 2);
}

TEST(MeshFile, MalformedMeshesAreRefused) {
  struct Case {
    const char* what;
    MeshChunks c;
  } cases[] = {
      {"head of 124 bytes",
       [] {
         MeshChunks c;
         c.headSize = 124;
         return c;
       }()},
      {"face record shorter than 24",
       [] {
         MeshChunks c;
         // The record is cut to the 20 bytes it declares, so only the minimum length can refuse
         // it.
         c.faceData = FileFace({}, 20, 0);
         c.faceData.resize(20);
         return c;
       }()},
      {"length disagrees with count",
       [] {
         MeshChunks c;
         // Three indices need 30 bytes; the data is padded to the declared 32, so the mismatch is
         // the sole error.
         c.faceData = FileFace({0, 1, 2}, 32);
         c.faceData.resize(32);
         return c;
       }()},
      {"record runs past the block",
       [] {
         MeshChunks c;
         c.faceData.resize(28);
         return c;
       }()},
      {"count larger than the records",
       [] {
         MeshChunks c;
         c.faceCount = 2;
         return c;
       }()},
      {"huge face count",
       [] {
         MeshChunks c;
         c.faceCount = 0xFFFFFFFF;
         return c;
       }()},
      {"bytes after the records",
       [] {
         MeshChunks c;
         c.faceData.push_back(0);
         return c;
       }()},
      {"index not below the vertex count",
       [] {
         MeshChunks c;
         c.faceData = FileFace({0, 1, 3});
         return c;
       }()},
      {"faces without vertices",
       [] {
         MeshChunks c;
         c.vert = false;
         return c;
       }()},
      {"vertex data shorter than the count",
       [] {
         MeshChunks c;
         c.vertCount = 4;
         return c;
       }()},
      {"vertex count far past the data",
       [] {
         MeshChunks c;
         // The count times 56 is over 120 billion bytes, so a size kept in 32 bits would wrap.
         c.vertCount = 0x7FFFFFFF;
         return c;
       }()},
      {"empty face data",
       [] {
         MeshChunks c;
         c.faceData.clear();
         return c;
       }()},
  };
  for (const Case& k : cases) {
    NMeshObject m(nullptr, kMesh);
    EXPECT_EQ(ReadBack(k.c, m), 0) << k.what;
    // A refused mesh must not claim direct references, and ReadError must hold some text.
    EXPECT_FALSE(m.TestFlags(NVectorObject::kVertexAddress)) << k.what;
    EXPECT_NE(*m.ReadError(), 0) << k.what;
  }
}

// Such faces have no surface, but they are the file's: they are kept in order, and saving the
// mesh again writes them back.
TEST(MeshFile, FacesWithFewerThanThreeReferencesAreKept) {
  MeshChunks c;
  c.faceCount = 4;
  c.faceData = Cat({FileFace({0, 1}), FileFace({2, 1, 0}), FileFace({}), FileFace({1})});
  NMeshObject m(nullptr, kMesh);
  ASSERT_EQ(ReadBack(c, m), 1) << m.ReadError();
  ASSERT_EQ(m.OwnFaceCount(), 4u);
  NFace* f = m.FirstFace();
  const unsigned counts[4] = {2, 3, 0, 1};
  for (int i = 0; i < 4; ++i, f = NextFace(f)) {
    EXPECT_EQ(f->vertexCount, counts[i]);
    EXPECT_EQ(f->size, FaceRecordSize(counts[i]));
    EXPECT_EQ(f->colourWord, 0x8123);
    EXPECT_EQ(f->normalY, -2);
    EXPECT_EQ(f->reserved, 0x5A);
  }
  f = NextFace(m.FirstFace());
  EXPECT_EQ(f->vertices[0].vertex, m.Vertices() + 2);

  const std::string path = TempPath("short_faces");
  NChunkStream r;
  ASSERT_TRUE(WriteThenOpen(path, r, [&](NChunkStream& w) { m.Write(w, kMesh); }));
  NMeshObject again(nullptr, kMesh);
  ASSERT_EQ(r.NextChunk(), kMesh);
  ASSERT_EQ(again.Read(r), 1) << again.ReadError();
  r.Close();
  std::remove(path.c_str());
  ASSERT_EQ(again.OwnFaceCount(), 4u);
  NFace* g = again.FirstFace();
  f = m.FirstFace();
  for (int i = 0; i < 4; ++i, f = NextFace(f), g = NextFace(g)) {
    ASSERT_EQ(std::memcmp(g, f, kFaceHeaderSize), 0) << i;
    for (unsigned k = 0; k < f->vertexCount; ++k)
      EXPECT_EQ(g->vertices[k].vertex - again.Vertices(), f->vertices[k].vertex - m.Vertices());
  }
}

// A vertex block longer than its count's records: the records are read, the rest ignored.
TEST(MeshFile, BytesAfterTheVertexRecordsAreIgnored) {
  // Vertex data for three records is 168 bytes. The extras are one byte, one short of a record,
  // exactly one record, and 171 bytes, which is three records and three bytes more; the 0xEE
  // filler would show if it leaked into a vertex.
  for (size_t extra : {size_t{1}, size_t{55}, size_t{56}, size_t{57 * 3}}) {
    MeshChunks c;
    c.vertData.resize(c.vertData.size() + extra, 0xEE);
    NMeshObject m(nullptr, kMesh);
    ASSERT_EQ(ReadBack(c, m), 1) << extra << ": " << m.ReadError();
    ASSERT_EQ(m.OwnVertexCount(), 3u);
    EXPECT_EQ(m.Vertices()[2].normal.z, 25.5);
    EXPECT_EQ(m.Vertices()[2].textureV, -2);
    EXPECT_EQ(m.Vertices()[2].screenX, 0);
  }
}

TEST(MeshFile, WriteRefusesIndicesThatSixteenBitsCannotHold) {
  // One face, and the last of a block large enough to be encoded in ranges on several threads
  // (where the failing range is not the first to finish).
  for (uint32_t triangles : {1u, 150000u})
    for (int threads : {1, 7}) {
      SCOPED_TRACE(std::to_string(triangles) + " faces, " + std::to_string(threads) + " threads");
      SetLoadThreads(threads);
      NMeshObject m(nullptr, kMesh);
      // With 70000 vertices the index 65536 is valid in memory, so ToDirectReferences accepts it,
      // but a 16-bit index ends at 65535 and Write has to refuse.
      m.SetVertexCount(70000);
      NFaceArray* t = m.SetTriangleCount(triangles);
      NFace* f = t->First();
      // The loop stops one short, leaving f on the last face; with one triangle it doesn't run and
      // f is the first.
      for (uint32_t i = 0; i + 1 < triangles; ++i, f = NextFace(f))
        for (int k = 0; k < 3; ++k) f->vertices[k].index = (i + k) % 65536;
      f->vertices[0].index = 65536;
      ASSERT_EQ(m.ToDirectReferences(), 1);
      std::string path = TempPath("wide");
      NChunkStream w("VECTFILE", 0x10000);
      ASSERT_TRUE(w.Create(path.c_str(), NChunkStream::kNone));
      EXPECT_EQ(m.Write(w, kMesh), 0);
      w.Close();
      std::remove(path.c_str());
    }
  // The thread count belongs to the process, not to a mesh, so it must not carry over to later
  // tests.
  SetLoadThreads(0);
}

}  // namespace

namespace {

// Streams whose default kind is "LZW8" take each block whole; the mesh must read back the same.
TEST(MeshFile, PackedStreamsRoundTrip) {
  NMeshObject m(nullptr, kMesh);
  NVertexArray* va = m.SetVertexCount(300);
  for (uint32_t i = 0; i < 300; ++i) va->Vertices()[i].position = NVector3(i, i % 7, -1.0 * i);
  NFaceArray* fa = m.SetTriangleCount(200);
  NFace* f = fa->First();
  // The largest index is 199 + 100 = 299, so the faces reach the last vertex.
  for (uint32_t i = 0; i < 200; ++i, f = NextFace(f))
    for (int k = 0; k < 3; ++k) f->vertices[k].index = (i + 50 * k) % 300;
  ASSERT_EQ(m.ToDirectReferences(), 1);
  const std::string path = TempPath("packed");
  {
    NChunkStream w("VECTFILE", 0x10000);
    ASSERT_TRUE(w.Create(path.c_str(), NChunkStream::kLzw8));
    ASSERT_EQ(m.Write(w, kMesh), 1);
    ASSERT_EQ(w.Close(), 1);
  }
  NChunkStream r;
  ASSERT_TRUE(r.Open(path.c_str()));
  ASSERT_EQ(r.NextChunk(), kMesh);
  NMeshObject b(nullptr, kMesh);
  ASSERT_EQ(b.Read(r), 1) << b.ReadError();
  ASSERT_EQ(b.OwnFaceCount(), 200u);
  ASSERT_EQ(b.OwnVertexCount(), 300u);
  const NFace* g = b.FirstFace();
  f = m.FirstFace();
  for (uint32_t i = 0; i < 200; ++i, f = NextFace(f), g = NextFace(g))
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(g->vertices[k].vertex - b.Vertices(), f->vertices[k].vertex - m.Vertices());
  EXPECT_EQ(b.Vertices()[299].position, m.Vertices()[299].position);
  r.Close();
  std::remove(path.c_str());
}

}  // namespace
