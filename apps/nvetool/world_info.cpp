/*
 * Turns a loaded world into a JSON object tree and prints that tree as JSON or as an indented text
 * listing. WorldReport gathers the world's own fields, has ObjectList walk the objects and adds
 * the filled texture slots; PrintWorldInfo then passes the result to one of the two printers. The
 * text layout reads only the report, never the world, so a key renamed where the report is built
 * must be renamed in the text functions too.
 */
#include "world_info.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "report.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_object.h"
#include "vector/vector_object.h"
#include "vector/vector_world.h"

namespace {

using nvetool::Bytes;
using nvetool::BytesOf;
using nvetool::Quoted;
using Knot = NKnot<NObject>;

QJsonArray Vec(const NVector3& v) { return QJsonArray{v.x, v.y, v.z}; }

// Takes the low byte first: a tag with the value 0x44434241 reads "ABCD".
std::string TagText(FourCC tag) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(tag >> (8 * i)));
  return s;
}

// Null keeps "nothing selected" apart from an object whose id is 0; IdText prints it as "none".
QJsonValue IdOrNull(const NObject* o) {
  return o ? QJsonValue(static_cast<qint64>(o->id)) : QJsonValue(QJsonValue::Null);
}

// QJsonValue has no constructor for unsigned 64-bit numbers, so passing one directly would be
// ambiguous.
qint64 Count(uint64_t n) { return static_cast<qint64>(n); }

// ---- the model -------------------------------------------------------------------------------

void AddGeometry(QJsonObject& entry, NMeshObject* m) {
  // With this flag set, a face reference has to be converted to an index by RefIndex, against the
  // mesh's vertexArray; otherwise it already holds the index. The report carries indices in both
  // cases.
  const bool direct = m->TestFlags(NVectorObject::kVertexAddress);
  const NVertex* v = m->Vertices();
  QJsonArray vertices;
  for (uint32_t i = 0; i < m->OwnVertexCount(); ++i)
    vertices.append(QJsonObject{{"position", Vec(v[i].position)},
                                {"normal", Vec(v[i].normal)},
                                {"textureU", v[i].textureU},
                                {"textureV", v[i].textureV}});
  QJsonArray faces;
  const NFace* f = m->FirstFace();
  // The face count alone ends the walk, since NextFace's result is not tested; a mesh without
  // faces never reads f.
  for (uint32_t i = 0; i < m->OwnFaceCount(); ++i, f = NextFace(f)) {
    QJsonArray refs;
    for (unsigned k = 0; k < f->vertexCount; ++k)
      refs.append(static_cast<qint64>(direct ? RefIndex(f->vertices[k], true, m->vertexArray)
                                             : f->vertices[k].index));
    faces.append(QJsonObject{{"mode", f->mode}, {"colour", f->colourWord}, {"vertices", refs}});
  }
  entry["vertex_list"] = vertices;
  entry["face_list"] = faces;
}

QJsonObject ObjectEntry(Knot* k, int depth, bool geometry) {
  char cls[NObject::kClassNameSize];
  char options[NObject::kOptionStringSize];
  k->ClassName(cls);
  k->OptionString(options);
  NVectorObject* v = AsVectorObject(k);
  // Stands in for the position and rotation of an object that is not a vector object, so that
  // every entry has the same basic keys.
  const NVector3 zero(0, 0, 0);
  QJsonObject entry{{"depth", depth},
                    {"class", Bytes(cls)},
                    {"tag", Bytes(TagText(k->tag))},
                    {"name", Bytes(k->name)},
                    {"id", static_cast<qint64>(k->id)},
                    {"position", Vec(v ? v->position : zero)},
                    {"rotation", Vec(v ? v->rotation : zero)},
                    {"options", Bytes(options)},
                    {"faces", Count(NMeshObject::FaceCount(k, false))},
                    {"vertices", Count(NMeshObject::VertexCount(k, false))}};
  // Only an object that Exactly accepts gets the geometry lists. For others the keys stay absent,
  // which is what PrintWorldText tests before it prints geometry.
  NMeshObject* mesh = NMeshObject::Exactly(k);
  if (geometry && mesh) AddGeometry(entry, mesh);
  return entry;
}

// Pre-order with an explicit stack of pending siblings, so a deep tree costs no recursion.
QJsonArray ObjectList(Knot* first, bool geometry) {
  struct Pending {
    Knot* node;
    int depth;
  };
  QJsonArray objects;
  std::vector<Pending> stack;
  if (first) stack.push_back({first, 0});
  while (!stack.empty()) {
    // Copied, because the pop and the pushes below would invalidate a reference into the stack.
    const Pending p = stack.back();
    stack.pop_back();
    objects.append(ObjectEntry(p.node, p.depth, geometry));
    // The sibling goes on first so that the child is popped before it: a root A with child B and
    // sibling C gives A, B, C at depths 0, 1, 0.
    if (p.node->nextSibling) stack.push_back({p.node->nextSibling, p.depth});
    if (p.node->firstChild) stack.push_back({p.node->firstChild, p.depth + 1});
  }
  return objects;
}

// ---- the text layout ---------------------------------------------------------------------------

std::string Num(const QJsonValue& d) {
  // The longest finite result, such as -1.7976931348623157e+308, takes 24 characters and the
  // terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d.toDouble());
  return buf;
}

// Counterpart of the NVector3 overload: expects the three-element array built there and gives text
// such as (0, 1.5, -2).
std::string Vec(const QJsonValue& v) {
  const QJsonArray a = v.toArray();
  std::string out = "(";  // appended in place: g++ 12 at -O3 misreads a chain of + here
  out += Num(a[0]) + ", " + Num(a[1]) + ", " + Num(a[2]) + ")";
  return out;
}

std::string IdText(const QJsonValue& id) {
  return id.isNull() ? "none" : std::to_string(id.toInteger());
}

// A missing key or a value that is no integer reads as 0, toInteger's default, so a mistyped key
// shows up as zeros rather than as an error.
long long Int(const QJsonValue& v) { return static_cast<long long>(v.toInteger()); }

void PrintGeometryText(const QJsonObject& o, FILE* out) {
  // Two columns deeper than the object's own line: at depth 1 the object is indented by 4 and its
  // vertices and faces by 6.
  const std::string pad(2 * Int(o["depth"]) + 4, ' ');
  const QJsonArray vertices = o["vertex_list"].toArray();
  for (qsizetype i = 0; i < vertices.size(); ++i) {
    const QJsonObject v = vertices[i].toObject();
    std::fprintf(out, "%svertex %lld position %s normal %s texture %lld %lld\n", pad.c_str(),
                 static_cast<long long>(i), Vec(v["position"]).c_str(), Vec(v["normal"]).c_str(),
                 Int(v["textureU"]), Int(v["textureV"]));
  }
  const QJsonArray faces = o["face_list"].toArray();
  for (qsizetype i = 0; i < faces.size(); ++i) {
    const QJsonObject f = faces[i].toObject();
    std::string refs;
    for (const QJsonValue r : f["vertices"].toArray())
      refs += (refs.empty() ? "" : " ") + std::to_string(r.toInteger());
    std::fprintf(out, "%sface %lld mode %lld colour 0x%04llX vertices %s\n", pad.c_str(),
                 static_cast<long long>(i), Int(f["mode"]), Int(f["colour"]), refs.c_str());
  }
}

int PrintWorldText(const QJsonObject& r, FILE* out) {
  std::fprintf(out, "world %s\nflags 0x%08llX %s\ncamera %s light %s ambient %s\nobjects:\n",
               Quoted(r["name"]).c_str(), Int(r["flags"]), Quoted(r["options"]).c_str(),
               IdText(r["camera"]).c_str(), IdText(r["light"]).c_str(),
               IdText(r["ambient"]).c_str());
  for (const QJsonValue value : r["objects"].toArray()) {
    const QJsonObject o = value.toObject();
    const std::string pad(2 * Int(o["depth"]) + 2, ' ');
    std::fprintf(out,
                 "%s%lld %s '%s' %s id %lld position %s rotation %s options %s faces %lld "
                 "vertices %lld\n",
                 pad.c_str(), Int(o["depth"]), nvetool::Escaped(BytesOf(o["class"])).c_str(),
                 nvetool::Escaped(BytesOf(o["tag"])).c_str(), Quoted(o["name"]).c_str(),
                 Int(o["id"]), Vec(o["position"]).c_str(), Vec(o["rotation"]).c_str(),
                 Quoted(o["options"]).c_str(), Int(o["faces"]), Int(o["vertices"]));
    if (o.contains("vertex_list")) PrintGeometryText(o, out);
  }
  std::fprintf(out, "textures:\n");
  for (const QJsonValue value : r["textures"].toArray()) {
    const QJsonObject t = value.toObject();
    std::fprintf(out, "  %lld %s %lldx%lld depth %lld\n", Int(t["slot"]), Quoted(t["name"]).c_str(),
                 Int(t["width"]), Int(t["height"]), Int(t["depth"]));
  }
  // The flush brings out a write error still hidden by buffering, and ferror reports one from an
  // earlier fprintf, whose results are not checked.
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

}  // namespace

// Starts at 1 because argv[0] is the command name. True does not mean that a file was named: the
// caller must still check args.path for null. On false, args may already be partly filled.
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

QJsonObject WorldReport(NVectorWorld& world, bool geometry) {
  char options[NObject::kOptionStringSize];
  world.OptionString(options);
  QJsonArray textures;
  for (uint32_t i = 0; i < NVectorWorld::BitmapList::kSlots; ++i) {
    const NBitmap* b = world.textureMaps.Get(i);
    // Empty slots are left out, but each entry keeps its slot number, so the numbers listed can
    // have gaps.
    if (!b) continue;
    textures.append(QJsonObject{{"slot", static_cast<qint64>(i)},
                                {"name", Bytes(b->name)},
                                {"width", b->width},
                                {"height", b->height},
                                {"depth", b->depth}});
  }
  return QJsonObject{{"name", Bytes(world.name)},
                     {"flags", static_cast<qint64>(world.flags)},
                     {"options", Bytes(options)},
                     {"camera", IdOrNull(world.Camera())},
                     {"light", IdOrNull(world.Light())},
                     {"ambient", IdOrNull(world.Ambient())},
                     {"objects", ObjectList(world.Root(), geometry)},
                     {"textures", textures}};
}

int PrintWorldInfo(NVectorWorld& world, bool json, bool geometry, FILE* out) {
  const QJsonObject report = WorldReport(world, geometry);
  return json ? nvetool::PrintJson(report, out) : PrintWorldText(report, out);
}
