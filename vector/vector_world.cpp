#include "vector/vector_world.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include "bytes/le_bytes.h"
#include "persist/chunk_stream.h"
#include "persist/file_replacement.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/mesh_blocks.h"
#include "vector/mesh_object.h"
#include "vector/vector_object.h"

namespace {
constexpr FourCC kObj = MakeFourCC("OBJ ");
constexpr FourCC kSons = MakeFourCC("SONS");
constexpr FourCC kStat = MakeFourCC("STAT");
constexpr FourCC kInfo = MakeFourCC("INFO");
constexpr FourCC kPal = MakeFourCC("PAL ");
constexpr FourCC kTmap = MakeFourCC("TMAP");
constexpr FourCC kBmap = MakeFourCC("BMAP");
constexpr FourCC kLmap = MakeFourCC("LMAP");
constexpr FourCC kCont = NVectorObject::kTagContainer;
constexpr FourCC kCam = NVectorObject::kTagCamera;
constexpr FourCC kLigh = NVectorObject::kTagLight;
constexpr FourCC kMeshTag = NVectorObject::kTagMesh;
constexpr char kSignature[] = "VECTFILE";
constexpr uint32_t kHeaderValue = 0x10000;

// Chunk tag under which an object of this class is filed.
FourCC ChunkTagOf(NObject* object) {
  const std::type_info& t = typeid(*object);
  if (t == typeid(NLightObject)) return kLigh;
  if (t == typeid(NMeshObject)) return kMeshTag;
  if (t == typeid(NCameraObject)) return kCam;
  return kCont;
}

template <class T>
T* Exactly(NKnot<NObject>* object) {
  return object && typeid(*object) == typeid(T) ? static_cast<T*>(object) : nullptr;
}

void DeleteAllBitmaps(NList<NBitmap, 2048>& list) {
  for (unsigned i = 0; i < 2048; ++i) list.DeleteAt(i);
}

// The world owns the bitmaps of its lists, but a list's Read only forgets what it held: a
// file that repeats a list would leak the first one's bitmaps, so the later list replaces it.
int ReadBitmapList(NList<NBitmap, 2048>& list, NChunkStream& stream) {
  DeleteAllBitmaps(list);
  return list.Read(stream);
}
}  // namespace

NVectorWorld::NVectorWorld(const char* worldName, FourCC worldTag)
    : NObject(worldName, worldTag),
      tree(nullptr, MakeFourCC("TREE")),
      textureMaps(nullptr, MakeFourCC("LIST")),
      bumpMaps(nullptr, MakeFourCC("LIST")),
      lightMaps(nullptr, MakeFourCC("LIST")),
      palette(nullptr, MakeFourCC("PAL ")),
      info(nullptr, MakeFourCC("INFO")) {}

NVectorWorld::~NVectorWorld() { Clear(); }

char* NVectorWorld::DefaultName() {
  SetName("vector world");
  return name;
}

char* NVectorWorld::OptionString(char* buffer) {
  static const struct {
    uint32_t bit;
    const char* word;
  } kWords[] = {
      {kNoSort, "NOSORT "},
      {kMotionBlurr, "MOTION_BLURR "},
      {kMotionTrace, "MOTION_TRACE "},
      {kSoftenHorizontal, "SOFTEN_HORIZONTAL "},
      {kSoftenVertical, "SOFTEN_VERTICAL "},
      {kClearFrame, "CLEAR_FRAME "},
      {kFeedBack, "FEED_BACK "},
  };
  buffer[0] = 0;
  for (const auto& w : kWords)
    if (flags & w.bit) std::strcat(buffer, w.word);
  return buffer;
}

int NVectorWorld::Clear() {
  camera_ = nullptr;
  light_ = nullptr;
  ambient_ = nullptr;
  tree.Clear();
  DeleteAllBitmaps(textureMaps);
  DeleteAllBitmaps(bumpMaps);
  DeleteAllBitmaps(lightMaps);
  info.FreeTexts();
  flags = 0;
  return 1;
}

int NVectorWorld::NewWorld() {
  flags = kClearFrame;
  auto* root = new NVectorObject(static_cast<Knot*>(nullptr), kCont);
  Knot* old = tree.first;
  tree.SetFirst(root);
  // The placeholder root (and anything a failed read left beside it) goes; the new root is
  // the only top-level object.
  while (old) {
    Knot* next = old->nextSibling;
    old->parent = nullptr;
    old->nextSibling = nullptr;
    delete old;
    old = next;
  }
  tree.cursor = root;
  auto* cam = new NCameraObject(root, kCam);
  root->AddChild(cam);
  auto* lightObject = new NLightObject(root, NVectorObject::kTagPointLight);
  root->AddChild(lightObject);
  auto* ambientObject = new NLightObject(root, NVectorObject::kTagAmbient);
  root->AddChild(ambientObject);
  palette.MakeRamps();
  cam->SetPosition(NVector3(0, 0, -100));
  cam->SetRotation(NVector3(0, 0, 0));
  lightObject->SetPosition(NVector3(50, 50, 0));
  lightObject->SetRotation(NVector3(10, 20, 30));
  ambientObject->SetColour(NLightColour{20, 20, 20, 0});
  camera_ = cam;
  light_ = lightObject;
  ambient_ = ambientObject;
  UpdateAll(true);
  return 1;
}

NCameraObject* NVectorWorld::SelectCamera(Knot* object) {
  NCameraObject* c = Exactly<NCameraObject>(object);
  if (!c || !Contains(object) || c->tag != kCam) return nullptr;
  return camera_ = c;
}

NLightObject* NVectorWorld::SelectLight(Knot* object) {
  NLightObject* l = Exactly<NLightObject>(object);
  if (!l || !Contains(object)) return nullptr;
  if (l->tag != kLigh && l->tag != NVectorObject::kTagPointLight &&
      l->tag != NVectorObject::kTagSpotLight)
    return nullptr;
  return light_ = l;
}

NLightObject* NVectorWorld::SelectAmbient(Knot* object) {
  NLightObject* l = Exactly<NLightObject>(object);
  if (!l || !Contains(object) || l->tag != NVectorObject::kTagAmbient) return nullptr;
  return ambient_ = l;
}

int NVectorWorld::ChooseMissingSelections() {
  for (Knot* k = tree.Next(nullptr); k; k = tree.Next(k)) {
    if (!camera_) SelectCamera(k);
    if (!light_) SelectLight(k);
    if (!ambient_) SelectAmbient(k);
  }
  return camera_ && light_ ? 1 : 0;
}

void NVectorWorld::UpdateAll(bool forced) {
  for (Knot* k = tree.first; k; k = k->nextSibling)
    if (NVectorObject* v = AsVectorObject(k)) v->Update(forced);
}

int NVectorWorld::WriteChain(NChunkStream& stream, Knot* first) {
  for (Knot* k = first; k; k = k->nextSibling) {
    if (!k->Write(stream, ChunkTagOf(k))) return 0;
    if (k->firstChild) {
      if (!stream.BeginChunk(kSons, NChunkStream::kSubs)) return 0;
      if (!WriteChain(stream, k->firstChild)) return 0;
      if (!stream.EndChunk()) return 0;
    }
  }
  return 1;
}

int NVectorWorld::Write(NChunkStream& stream, FourCC chunkTag) {
  if (!stream.BeginChunk(chunkTag, NChunkStream::kSubs)) return 0;
  if (!stream.BeginChunk(kObj, NChunkStream::kSubs)) return 0;
  if (!WriteChain(stream, tree.first)) return 0;
  if (!stream.EndChunk()) return 0;
  if (!info.Write(stream, kInfo)) return 0;
  if (!palette.Write(stream, kPal)) return 0;
  if (!textureMaps.Write(stream, kTmap)) return 0;
  if (!lightMaps.Write(stream, kLmap)) return 0;
  if (!bumpMaps.Write(stream, kBmap)) return 0;
  uint8_t stat[kStatSize];
  WriteRecord(stat);  // name, flags, tag, id
  le::Put32(stat + 64, flags & ~(kDrawing | kUnused));
  le::Put32(stat + 76, camera_ ? camera_->id : 0);
  le::Put32(stat + 80, light_ ? light_->id : 0);
  le::Put32(stat + 84, ambient_ ? ambient_->id : 0);
  if (!stream.BeginChunk(kStat, 0) || stream.WriteBlock(stat, kStatSize) != kStatSize ||
      !stream.EndChunk())
    return 0;
  return stream.EndChunk() ? 1 : 0;
}

int NVectorWorld::FailRead(const char* why) {
  if (error_.empty()) error_ = why;
  return 0;
}

int NVectorWorld::ReadTree(NChunkStream& stream, Knot* anchor, int depth) {
  // The chunk stream refuses to nest deeper than its levels; this bound keeps the recursion
  // finite even without that.
  if (depth >= NChunkStream::kLevels) return FailRead("object tree is nested too deep");
  Knot* insertion = anchor;
  for (;;) {
    const FourCC t = stream.NextChunk();
    if (!t) return FailRead("object chunk cannot be read");
    if (t == NChunkStream::kEnd) break;
    NVectorObject* object = nullptr;
    if (t == kCam)
      object = new NCameraObject(static_cast<Knot*>(nullptr), kCam);
    else if (t == kLigh)
      object = new NLightObject(static_cast<Knot*>(nullptr), kLigh);
    else if (t == kMeshTag)
      object = new NMeshObject(static_cast<Knot*>(nullptr), kMeshTag);
    else if (t == kCont)
      object = new NVectorObject(static_cast<Knot*>(nullptr), NVectorObject::kTagEmpty);
    if (object) {
      insertion->AppendSibling(object);
      insertion = object;
      if (!object->Read(stream)) {
        NMeshObject* mesh = Exactly<NMeshObject>(object);
        if (mesh && *mesh->ReadError()) return FailRead(mesh->ReadError());
        return FailRead("object record has the wrong length or cannot be read");
      }
    } else if (t == kSons) {
      Knot* placeholder = insertion->NewChild();
      if (!ReadTree(stream, placeholder, depth + 1)) return 0;
    } else if (!stream.EndChunk()) {
      return FailRead("object chunk cannot be skipped");
    }
  }
  // The selections may point into the anchor's subtree (the default scene at the top level).
  camera_ = nullptr;
  light_ = nullptr;
  ambient_ = nullptr;
  return tree.Delete(anchor) ? 1 : FailRead("object tree cannot be rebuilt");
}

int NVectorWorld::Read(NChunkStream& stream) {
  Clear();
  NewWorld();
  bool haveStat = false;
  bool haveTree = false;
  uint32_t pending[3] = {0, 0, 0};
  for (;;) {
    const FourCC t = stream.NextChunk();
    if (!t) return FailRead("world chunk cannot be read");
    if (t == NChunkStream::kEnd) break;
    if (t == kObj) {
      // The tree replaces the default scene, whose root is the anchor that ReadTree removes;
      // a second tree would have no such anchor and would remove the first tree's object.
      if (haveTree) return FailRead("world holds more than one object tree");
      haveTree = true;
      if (!ReadTree(stream, tree.first, 1)) return 0;
    } else if (t == kPal) {
      if (!palette.Read(stream)) return FailRead("palette cannot be read");
    } else if (t == kInfo) {
      if (!info.Read(stream)) return FailRead("information record cannot be read");
    } else if (t == kBmap) {
      if (!ReadBitmapList(bumpMaps, stream)) return FailRead("bump maps cannot be read");
    } else if (t == kLmap) {
      if (!ReadBitmapList(lightMaps, stream)) return FailRead("light maps cannot be read");
    } else if (t == kTmap) {
      if (!ReadBitmapList(textureMaps, stream)) return FailRead("texture maps cannot be read");
    } else if (t == kStat) {
      std::unique_ptr<uint8_t[]> block;
      if (stream.ReadBlock(block) != kStatSize || !stream.EndChunk())
        return FailRead("world record is not 88 bytes");
      ReadRecord(block.get());
      // A stored "being drawn" bit would stop the pipeline from ever drawing this world.
      flags &= ~(kDrawing | kUnused);
      for (int i = 0; i < 3; ++i) pending[i] = le::Get32(block.get() + 76 + 4 * i);
      haveStat = true;
    } else if (!stream.EndChunk()) {
      return FailRead("world chunk cannot be skipped");
    }
  }
  camera_ = nullptr;
  light_ = nullptr;
  ambient_ = nullptr;
  if (haveStat) {
    // Through the checks: an id that names an object of another class or tag must not become
    // a selection that the pipeline would take for a camera or a light.
    SelectCamera(FindById(pending[0]));
    SelectLight(FindById(pending[1]));
    SelectAmbient(FindById(pending[2]));
  }
  return 1;
}

namespace {

// A mesh whose faces name vertices past what a file's 16-bit indices hold cannot be saved: found
// before anything is written, so the refusal can say which mesh and why.
const NMeshObject* MeshTooLargeForFile(NVectorWorld& world) {
  NVectorWorld::Knot* k = world.Root();
  std::vector<NVectorWorld::Knot*> pending;
  while (k) {
    if (k->firstChild) pending.push_back(k->firstChild);
    if (const NMeshObject* mesh = NMeshObject::Exactly(k))
      if (mesh->vertexArray && mesh->vertexArray->count > kMaxFileVertices) return mesh;
    k = k->nextSibling;
    if (!k && !pending.empty()) {
      k = pending.back();
      pending.pop_back();
    }
  }
  return nullptr;
}

// Writes the whole world file at path; on failure says why in error, naming shownName.
int WriteWorldFile(NVectorWorld& world, const char* path, const char* shownName,
                   std::string& error) {
  if (const NMeshObject* mesh = MeshTooLargeForFile(world)) {
    error = std::string("cannot write ") + shownName + ": mesh \"" + mesh->name + "\" has " +
            std::to_string(mesh->vertexArray->count) + " vertices; a world file holds at most " +
            std::to_string(kMaxFileVertices) + " per mesh";
    return 0;
  }
  NChunkStream stream(kSignature, kHeaderValue);
  // The file is flushed to the disk before it replaces the old one: on more than one thread its
  // pieces start on their way there while the rest is written. One thread starts no helper.
  stream.SetWriteBehind(LoadThreads() > 1);
  if (!stream.Create(path, NChunkStream::kNone)) {
    error = std::string("cannot write ") + shownName + ": " + stream.ErrorText();
    return 0;
  }
  int ok = world.Write(stream, NChunkStream::kMain);
  if (!ok)
    error = std::string("writing failed: ") +
            (*stream.ErrorText() ? stream.ErrorText() : "an object could not be written");
  if (!stream.Close() && ok) {
    ok = 0;
    error = std::string("closing failed: ") + stream.ErrorText();
  }
  return ok;
}

}  // namespace

int NVectorWorld::Save(const char* requestedPath) {
  error_.clear();
  // Written beside the target and renamed over it: a full disk, a failing write or a kill
  // leaves the file the user had (persist/file_replacement.h, also for links and devices).
  NFileReplacement out;
  out.SetSweepAside(LoadThreads() > 1);  // one thread starts no helper
  if (!out.Begin(requestedPath)) {
    error_ = out.Error();
    return 0;
  }
  int ok = WriteWorldFile(*this, out.WritePath(), requestedPath, error_);
  if (ok && !out.Commit()) {
    ok = 0;
    error_ = out.Error();
  }
  return ok;
}

namespace {
// Why a world file cannot be opened, in the words a user reads: only the file system is asked.
std::string OpenFailure(const char* path) {
  struct stat info {};
  if (!path || ::stat(path, &info) != 0)
    return errno == EACCES ? "permission denied" : "no such file";
  if (S_ISDIR(info.st_mode)) return "is a directory";
  if (::access(path, R_OK) != 0) return "permission denied";
  if (info.st_size < 12) return "not a world file: shorter than its 12-byte header";
  return "cannot open the file";
}

// The byte where a world file ends when it is shorter than its "MAIN" container says, or -1.
long TruncatedAt(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  uint8_t head[24] = {};
  const size_t got = std::fread(head, 1, sizeof head, f);
  long end = -1;
  if (got == sizeof head && std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
  std::fclose(f);
  if (end < 0 || std::memcmp(head + 12, "MAIN", 4) != 0) return -1;
  const uint64_t claimed = 12u + uint64_t(head[16]) + (uint64_t(head[17]) << 8) +
                           (uint64_t(head[18]) << 16) + (uint64_t(head[19]) << 24);
  return claimed > uint64_t(end) ? end : -1;
}
}  // namespace

int NVectorWorld::Load(const char* path) {
  error_.clear();
  NChunkStream stream;
  stream.SetParallelRun(&RunLoadTasks, LoadThreads());
  if (!path || !stream.Open(path)) {
    error_ = OpenFailure(path);
    return 0;
  }
  int ok = 1;
  if (stream.EnterContainer() != NChunkStream::kMain) {
    error_ = "not a world file: the first chunk is not the container \"MAIN\"";
    ok = 0;
  }
  if (ok && !Read(stream)) ok = 0;
  if (ok && !stream.EndChunk()) ok = FailRead("world container cannot be ended");
  if (!stream.Close() && ok) ok = FailRead("closing the file failed");
  if (!ok && error_.empty()) error_ = stream.ErrorText();
  // A file cut short fails wherever the cut falls; say so rather than what broke there.
  if (!ok) {
    const long end = TruncatedAt(path);
    if (end >= 0) error_ = "truncated at byte " + std::to_string(end);
  }
  return ok;
}
