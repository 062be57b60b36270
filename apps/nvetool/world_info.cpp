#include "world_info.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_object.h"
#include "vector/vector_object.h"
#include "vector/vector_world.h"

namespace {

using Knot = NKnot<NObject>;

std::string Num(double d, bool json) {
  if (json && !std::isfinite(d)) return "null";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

std::string Vec(const NVector3& v, bool json) {
  const char* open = json ? "[" : "(";
  const char* close = json ? "]" : ")";
  std::string out = open;  // appended in place: g++ 12 at -O3 misreads a chain of + here
  out += Num(v.x, json) + ", " + Num(v.y, json) + ", " + Num(v.z, json) + close;
  return out;
}

// A JSON string literal. Names come from files: control characters and bytes outside ASCII are
// escaped (bytes as Latin-1 code points), so the output stays valid whatever they hold.
std::string JsonString(const char* s) {
  std::string out = "\"";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p < 0x20 || *p >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", *p);
      out += buf;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out + "\"";
}

std::string TagText(FourCC tag) {
  char t[5];
  return FourCCToString(tag, t);
}

std::string IdOrNone(const NObject* o, bool json) {
  if (!o) return json ? "null" : "none";
  return std::to_string(o->id);
}

struct Printer {
  FILE* out;
  bool json;
  bool geometry;
  bool firstObject = true;

  void Geometry(NMeshObject* m, int depth) {
    const bool direct = m->TestFlags(NVectorObject::kVertexAddress);
    const std::string pad(2 * depth + 4, ' ');
    const NVertex* v = m->Vertices();
    const uint32_t nv = m->OwnVertexCount();
    if (json) std::fprintf(out, ", \"vertex_list\": [");
    for (uint32_t i = 0; i < nv; ++i) {
      if (json)
        std::fprintf(out,
                     "%s{\"position\": %s, \"normal\": %s, \"textureU\": %d, \"textureV\": %d}",
                     i ? ", " : "", Vec(v[i].position, true).c_str(),
                     Vec(v[i].normal, true).c_str(), v[i].textureU, v[i].textureV);
      else
        std::fprintf(out, "%svertex %u position %s normal %s texture %d %d\n", pad.c_str(), i,
                     Vec(v[i].position, false).c_str(), Vec(v[i].normal, false).c_str(),
                     v[i].textureU, v[i].textureV);
    }
    if (json) std::fprintf(out, "], \"face_list\": [");
    const NFace* f = m->FirstFace();
    for (uint32_t i = 0; i < m->OwnFaceCount(); ++i, f = NextFace(f)) {
      std::string refs;
      for (unsigned k = 0; k < f->vertexCount; ++k) {
        const uint32_t index =
            direct ? RefIndex(f->vertices[k], true, m->vertexArray) : f->vertices[k].index;
        refs += (k ? (json ? ", " : " ") : "") + std::to_string(index);
      }
      if (json)
        std::fprintf(out, "%s{\"mode\": %d, \"colour\": %d, \"vertices\": [%s]}", i ? ", " : "",
                     f->mode, f->colourWord, refs.c_str());
      else
        std::fprintf(out, "%sface %u mode %d colour 0x%04X vertices %s\n", pad.c_str(), i, f->mode,
                     f->colourWord, refs.c_str());
    }
    if (json) std::fprintf(out, "]");
  }

  void Object(Knot* k, int depth) {
    char cls[NObject::kClassNameSize];
    char options[NObject::kOptionStringSize];
    k->ClassName(cls);
    k->OptionString(options);
    NVectorObject* v = AsVectorObject(k);
    const NVector3 zero(0, 0, 0);
    const NVector3 pos = v ? v->position : zero, rot = v ? v->rotation : zero;
    NMeshObject* mesh = NMeshObject::Exactly(k);
    const uint64_t faces = NMeshObject::FaceCount(k, false);
    const uint64_t vertices = NMeshObject::VertexCount(k, false);
    if (json) {
      std::fprintf(out,
                   "%s\n    {\"depth\": %d, \"class\": %s, \"tag\": %s, \"name\": %s, \"id\": %u, "
                   "\"position\": %s, \"rotation\": %s, \"options\": %s, \"faces\": %llu, "
                   "\"vertices\": %llu",
                   firstObject ? "" : ",", depth, JsonString(cls).c_str(),
                   JsonString(TagText(k->tag).c_str()).c_str(), JsonString(k->name).c_str(), k->id,
                   Vec(pos, true).c_str(), Vec(rot, true).c_str(), JsonString(options).c_str(),
                   static_cast<unsigned long long>(faces),
                   static_cast<unsigned long long>(vertices));
      if (geometry && mesh) Geometry(mesh, depth);
      std::fprintf(out, "}");
    } else {
      const std::string pad(2 * depth + 2, ' ');
      std::fprintf(out,
                   "%s%d %s '%s' \"%s\" id %u position %s rotation %s options \"%s\" faces %llu "
                   "vertices %llu\n",
                   pad.c_str(), depth, cls, TagText(k->tag).c_str(), k->name, k->id,
                   Vec(pos, false).c_str(), Vec(rot, false).c_str(), options,
                   static_cast<unsigned long long>(faces),
                   static_cast<unsigned long long>(vertices));
      if (geometry && mesh) Geometry(mesh, depth);
    }
    firstObject = false;
  }

  // Pre-order with an explicit stack of pending siblings, so a deep tree costs no recursion.
  void Tree(Knot* first) {
    struct Pending {
      Knot* node;
      int depth;
    };
    std::vector<Pending> stack;
    if (first) stack.push_back({first, 0});
    while (!stack.empty()) {
      Pending p = stack.back();
      stack.pop_back();
      Object(p.node, p.depth);
      if (p.node->nextSibling) stack.push_back({p.node->nextSibling, p.depth});
      if (p.node->firstChild) stack.push_back({p.node->firstChild, p.depth + 1});
    }
  }
};

}  // namespace

bool ParseInfoArgs(int argc, char** argv, InfoArgs& args) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--json"))
      args.json = true;
    else if (!std::strcmp(argv[i], "--geometry"))
      args.geometry = true;
    else if (!args.path && argv[i][0] != '-')
      args.path = argv[i];
    else
      return false;
  }
  return true;
}

int PrintWorldInfo(NVectorWorld& world, bool json, bool geometry, FILE* out) {
  char options[NObject::kOptionStringSize];
  world.OptionString(options);
  Printer p{out, json, geometry};
  if (json) {
    std::fprintf(out,
                 "{\"name\": %s, \"flags\": %u, \"options\": %s, \"camera\": %s, \"light\": %s, "
                 "\"ambient\": %s,\n  \"objects\": [",
                 JsonString(world.name).c_str(), world.flags, JsonString(options).c_str(),
                 IdOrNone(world.Camera(), true).c_str(), IdOrNone(world.Light(), true).c_str(),
                 IdOrNone(world.Ambient(), true).c_str());
  } else {
    std::fprintf(out,
                 "world \"%s\"\nflags 0x%08X \"%s\"\ncamera %s light %s ambient %s\nobjects:\n",
                 world.name, world.flags, options, IdOrNone(world.Camera(), false).c_str(),
                 IdOrNone(world.Light(), false).c_str(), IdOrNone(world.Ambient(), false).c_str());
  }
  p.Tree(world.Root());
  if (json)
    std::fprintf(out, "],\n  \"textures\": [");
  else
    std::fprintf(out, "textures:\n");
  bool firstTexture = true;
  for (uint32_t i = 0; i < NVectorWorld::BitmapList::kSlots; ++i) {
    NBitmap* b = world.textureMaps.Get(i);
    if (!b) continue;
    if (json)
      std::fprintf(
          out, "%s\n    {\"slot\": %u, \"name\": %s, \"width\": %d, \"height\": %d, \"depth\": %d}",
          firstTexture ? "" : ",", i, JsonString(b->name).c_str(), b->width, b->height, b->depth);
    else
      std::fprintf(out, "  %u \"%s\" %dx%d depth %d\n", i, b->name, b->width, b->height, b->depth);
    firstTexture = false;
  }
  if (json) std::fprintf(out, "]}\n");
  return 0;
}
