// A small 3DS writer for tests and benchmarks: nested chunks with their lengths filled in when
// they close, little-endian values, and helpers for the usual mesh, light and camera layout.
// It writes exactly what it is told, so tests can also build damaged files with it (Raw,
// PatchU32, unterminated names).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../support/le_bytes.h"  // also built into the benchmarks

namespace test3ds {

struct Vertex {
  float x, y, z;
};
struct Face {
  uint16_t a, b, c, flags;
};
struct Uv {
  float u, v;
};

class Writer {
 public:
  std::vector<uint8_t> bytes;

  // Opens a chunk; its length is written when End closes it.
  Writer& Begin(uint16_t id) {
    open_.push_back(bytes.size());
    U16(id);
    U32(0);
    return *this;
  }
  Writer& End() {
    const size_t start = open_.back();
    open_.pop_back();
    PatchU32(start + 2, static_cast<uint32_t>(bytes.size() - start));
    return *this;
  }
  // A whole chunk with a raw body.
  Writer& Chunk(uint16_t id, const std::vector<uint8_t>& body = {}) {
    Begin(id);
    Raw(body);
    return End();
  }

  Writer& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Writer& U16(uint16_t v) {
    nerix_test::AppendLe16(bytes, v);
    return *this;
  }
  Writer& U32(uint32_t v) {
    nerix_test::AppendLe32(bytes, v);
    return *this;
  }
  Writer& F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
  }
  // The text and its terminating zero (none when terminate is false).
  Writer& Str(const std::string& s, bool terminate = true) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    if (terminate) bytes.push_back(0);
    return *this;
  }
  Writer& Raw(const std::vector<uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  void PatchU32(size_t at, uint32_t v) { nerix_test::PutLe(bytes, at, v, 4); }

  // 0x4110, 0x4120 (optionally with a 0x4130 material and 0x4150 smoothing inside, as
  // exporters write them), 0x4140 and 0x4160, inside an open 0x4100.
  Writer& Vertices(const std::vector<Vertex>& v) {
    Begin(0x4110).U16(static_cast<uint16_t>(v.size()));
    for (const Vertex& p : v) F32(p.x).F32(p.y).F32(p.z);
    return End();
  }
  Writer& Faces(const std::vector<Face>& f, const char* material = nullptr) {
    Begin(0x4120).U16(static_cast<uint16_t>(f.size()));
    for (const Face& t : f) U16(t.a).U16(t.b).U16(t.c).U16(t.flags);
    if (material) {
      Begin(0x4130).Str(material).U16(static_cast<uint16_t>(f.size()));
      for (size_t i = 0; i < f.size(); ++i) U16(static_cast<uint16_t>(i));
      End();
      Begin(0x4150);
      for (size_t i = 0; i < f.size(); ++i) U32(1);
      End();
    }
    return End();
  }
  Writer& Mappings(const std::vector<Uv>& uv) {
    Begin(0x4140).U16(static_cast<uint16_t>(uv.size()));
    for (const Uv& t : uv) F32(t.u).F32(t.v);
    return End();
  }
  Writer& Matrix() {
    Begin(0x4160);
    const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float f : m) F32(f);
    return End();
  }

  // An object block holding one triangle mesh; call inside an open 0x3D3D.
  Writer& Mesh(const std::string& name, const std::vector<Vertex>& v, const std::vector<Face>& f,
               const std::vector<Uv>& uv = {}, const char* material = nullptr) {
    Begin(0x4000).Str(name);
    Begin(0x4100);
    Vertices(v);
    if (!uv.empty()) Mappings(uv);
    Matrix();
    Faces(f, material);
    End();
    return End();
  }
  // An object block holding a light with a colour (and a spotlight chunk when spot is set).
  Writer& Light(const std::string& name, Vertex p, bool spot = false) {
    Begin(0x4000).Str(name);
    Begin(0x4600).F32(p.x).F32(p.y).F32(p.z);
    Begin(0x0010).F32(1).F32(0.5f).F32(0.25f).End();
    if (spot) {
      Begin(0x4610);
      for (int i = 0; i < 5; ++i) F32(1.0f);
      End();
    }
    End();
    return End();
  }
  // An object block holding a camera: position, target, bank, lens.
  Writer& Camera(const std::string& name, Vertex p, Vertex target = {0, 0, 0}) {
    Begin(0x4000).Str(name);
    Begin(0x4700).F32(p.x).F32(p.y).F32(p.z).F32(target.x).F32(target.y).F32(target.z);
    F32(0).F32(35);
    End();
    return End();
  }

  bool Save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  std::vector<size_t> open_;
};

// A grid mesh of about n vertices and n faces with mapping coordinates, for large files.
inline void GridMesh(size_t n, float offset, std::vector<Vertex>& v, std::vector<Face>& f,
                     std::vector<Uv>& uv) {
  v.clear();
  f.clear();
  uv.clear();
  const size_t side = 256;
  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i % side), y = static_cast<float>(i / side);
    v.push_back({x + offset, y, offset});
    uv.push_back({x / side, y / side});
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t a = i, b = (i + 1) % n, c = (i + side) % n;
    f.push_back({static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
                 static_cast<uint16_t>(i & 7)});
  }
}

}  // namespace test3ds

namespace test3ds {
// The benchmark scenes: `meshes` objects of n vertices and n faces with mapping coordinates,
// and with lights and a camera when asked.
inline std::vector<uint8_t> LargeScene(int meshes, size_t n, bool lightsAndCamera) {
  Writer w;
  std::vector<Vertex> v;
  std::vector<Face> f;
  std::vector<Uv> uv;
  w.Begin(0x4D4D).Begin(0x0002).U32(3).End();
  w.Begin(0x3D3D);
  for (int m = 0; m < meshes; ++m) {
    GridMesh(n, static_cast<float>(m) * 300.0f, v, f, uv);
    w.Mesh("mesh" + std::to_string(m), v, f, uv, "grey");
    if (lightsAndCamera) w.Light("light" + std::to_string(m), {float(m), 100.0f, 50.0f}, m & 1);
  }
  if (lightsAndCamera) w.Camera("camera", {0, -500, 100}, {0, 0, 0});
  w.End().End();
  return w.bytes;
}
}  // namespace test3ds
