/*
 * Builds worlds in memory, saves them as chunk files and loads them back, comparing trees,
 * selections, bitmaps, matrices and finally the bytes of a second save. Other tests start from a
 * good file and cut it, patch single bytes, or write chunks by hand through NChunkStream, so that
 * Load meets input that Save would not produce. A load may fail, but the world it leaves must
 * still accept Clear and NewWorld. Shape flattens a tree to text for comparison, and the mesh
 * helpers supply faces whose vertex numbers have been turned into direct references before saving.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "persist/chunk_stream.h"
#include "support/test_files.h"
#include "vector/camera_object.h"
#include "vector/light_object.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"
#include "support/le_bytes.h"

namespace {

using nerix_test::ReadFile;
using nerix_test::TempPath;
using nerix_test::WriteFile;

using Knot = NKnot<NObject>;
using Bytes = std::vector<uint8_t>;

// Tags of the tree in pre-order, with '(' and ')' around each child chain.
std::string Shape(Knot* first) {
  // Siblings are walked by the loop and children by recursion, so a null chain gives an empty
  // string. A space follows every knot, also the last of a chain: a group with one mesh reads
  // "CONT:group(MESH:tri ) ". The expected strings in the tests depend on that trailing space.
  std::string s;
  for (Knot* k = first; k; k = k->nextSibling) {
    char t[5];
    s += FourCCToString(k->tag, t);
    s += ":";
    s += k->name;
    if (k->firstChild) s += "(" + Shape(k->firstChild) + ")";
    s += " ";
  }
  return s;
}

// The order matters: corners are first stored as vertex numbers, ToDirectReferences then turns
// them into vertex addresses, and InitNormals comes last, when positions and references are both
// in place. The new mesh is handed to the parent's child chain, so callers do not delete it.
NMeshObject* AddTriangleMesh(Knot* parent, const char* name) {
  auto* m = new NMeshObject(parent, MakeFourCC("MESH"));
  m->SetName(name);
  parent->AddChild(m);
  NVertexArray* va = m->SetVertexCount(3);
  // 0.1 has no exact binary form. The exact comparison after loading would fail if the file
  // narrowed it to single precision.
  va->Vertices()[1].position = NVector3(0.1, 0, 0);
  va->Vertices()[2].position = NVector3(0, 1, 0);
  NFaceArray* fa = m->SetTriangleCount(1);
  for (int k = 0; k < 3; ++k) fa->First()->vertices[k].index = static_cast<uint32_t>(k);
  fa->First()->mode = 6;
  m->ToDirectReferences();
  m->InitNormals();
  return m;
}

TEST(World, NewWorldHasTheDefaultScene) {
  NVectorWorld w;
  w.NewWorld();
  char buf[NObject::kOptionStringSize];
  EXPECT_STREQ(w.OptionString(buf), "CLEAR_FRAME ");
  EXPECT_EQ(w.flags, 0x20u);
  Knot* root = w.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Shape(root), "CONT:object(CAM :object PONT:object AMBT:object ) ");
  // Pointer comparison, not tag comparison: the selections must be the very objects linked in the
  // tree, in the order camera, light, ambient.
  EXPECT_EQ(root->firstChild, w.Camera());
  EXPECT_EQ(root->firstChild->nextSibling, w.Light());
  EXPECT_EQ(root->firstChild->nextSibling->nextSibling, w.Ambient());
  EXPECT_EQ(w.Camera()->position, NVector3(0, 0, -100));
  EXPECT_EQ(w.Ambient()->colour.red, 20);
  EXPECT_EQ(w.Light()->colour.blue, 255);
  // Whole turns: the light's x axis is the world's x axis.
  NVector3 dir = w.Light()->worldMatrix.RotateDirection(NVector3(1, 0, 0));
  EXPECT_NEAR(dir.x, 1, 1e-12);
  EXPECT_NEAR(dir.y, 0, 1e-12);
  EXPECT_NEAR(dir.z, 0, 1e-12);
  // The matrix is stored row by row with four entries each, so m[11] is the last entry of the
  // third row, the z translation. It repeats the camera's z position of -100.
  EXPECT_EQ(w.Camera()->worldMatrix.m[11], -100);
  w.Clear();
  EXPECT_EQ(w.Camera(), nullptr);
  EXPECT_EQ(w.flags, 0u);
  // A cleared world is not without a root: one knot tagged ROOT remains, with no sibling, in place
  // of the CONT container.
  EXPECT_EQ(w.Root()->tag, MakeFourCC("ROOT"));
  EXPECT_EQ(w.Root()->nextSibling, nullptr);
}

// A Select call returns the object it accepted or null, and a refusal must leave the earlier
// selection standing.
TEST(World, SelectionsAreChecked) {
  NVectorWorld w;
  w.NewWorld();
  auto* spot = new NLightObject(w.Root(), MakeFourCC("SPOT"));
  w.Root()->AddChild(spot);
  EXPECT_EQ(w.SelectLight(spot), spot);
  NLightObject* ambient = w.Ambient();
  // An ambient light has the class of a light but not a tag that SelectLight accepts, so the spot
  // chosen just before must remain.
  EXPECT_EQ(w.SelectLight(ambient), nullptr);
  EXPECT_EQ(w.Light(), spot);
  auto* point = new NLightObject(w.Root(), MakeFourCC("PONT"));
  w.Root()->AddChild(point);
  // The reverse case: a point light is linked in the tree and has the right class, yet cannot
  // serve as the ambient light.
  EXPECT_EQ(w.SelectAmbient(point), nullptr);
  EXPECT_EQ(w.Ambient(), ambient);
  // A camera outside the tree, and a camera-tagged object of another class, are refused.
  auto* other = new NCameraObject(w.Root(), MakeFourCC("CAM "));
  w.Root()->AddChild(other);
  // Once unlinked, the camera no longer belongs to the tree, so the test has to delete it itself.
  // Its class and tag are still right, which leaves its absence from the tree as the reason for
  // the refusal.
  ASSERT_EQ(w.tree.Unlink(other), 1);
  EXPECT_EQ(w.SelectCamera(other), nullptr);
  delete other;
  // This object is linked and carries the camera tag, so only its class can cause the refusal. It
  // stays in the tree and is not deleted here.
  auto* fake = new NVectorObject(w.Root(), MakeFourCC("CAM "));
  w.Root()->AddChild(fake);
  EXPECT_EQ(w.SelectCamera(fake), nullptr);
  EXPECT_EQ(w.SelectCamera(nullptr), nullptr);
  EXPECT_NE(w.Camera(), nullptr);
}

TEST(World, SaveAndLoadGiveTheSameWorld) {
  NVectorWorld w;
  w.NewWorld();
  w.SetName("scene");
  // A deeper tree: a group with a mesh and a nested group, placed after the default objects.
  auto* group = new NVectorObject(w.Root(), MakeFourCC("CONT"));
  group->SetName("group");
  w.Root()->AddChild(group);
  AddTriangleMesh(group, "tri");
  auto* inner = new NVectorObject(group, MakeFourCC("CONT"));
  inner->SetName("inner");
  group->AddChild(inner);
  AddTriangleMesh(inner, "deep");
  // A second knot at the top level, beside the root and without a parent. Saving must follow the
  // root's sibling chain as well as its children to keep it.
  auto* top2 = new NLightObject(nullptr, MakeFourCC("SPOT"));
  top2->SetName("second top");
  w.Root()->AppendSibling(top2);
  // The shift of the group must reach its descendants: the deep mesh has no offset of its own, so
  // its world matrix is expected to hold x 1 in m[3] and z 3 in m[11].
  group->SetPosition(NVector3(1, 2, 3));
  w.UpdateAll(false);
  // One changed entry makes the comparison of all 256 colours notice a loaded palette that merely
  // kept its defaults.
  w.palette.colours[7] = NColour{1, 2, 3, 0};
  w.info.SetInfoCreator("tests");
  // One bitmap per list, in distinct slots, so a swapped list or a lost index shows.
  const char* names[3] = {"texture", "bump", "light map"};
  NVectorWorld::BitmapList* lists[3] = {&w.textureMaps, &w.bumpMaps, &w.lightMaps};
  for (int i = 0; i < 3; ++i) {
    auto* b = new NBitmap(names[i]);
    ASSERT_EQ(b->Create(4 + i, 2, 8), 1);
    // The slots are 1, 4 and 7 and the widths 4, 5 and 6, so each bitmap can be told apart by
    // list, position and size.
    lists[i]->Set(static_cast<uint32_t>(3 * i + 1), b);
  }
  w.flags |= NVectorWorld::kDrawing | NVectorWorld::kNoSort;  // saved during a frame

  const std::string path = TempPath("world");
  ASSERT_EQ(w.Save(path.c_str()), 1) << w.LastError();
  NVectorWorld back;
  ASSERT_EQ(back.Load(path.c_str()), 1) << back.LastError();
  EXPECT_STREQ(back.name, "scene");
  // 0x22 is the default 0x20 plus 0x02: the no-sort option is kept, while the drawing state set
  // above is not carried into the loaded world.
  EXPECT_EQ(back.flags, 0x22u);
  EXPECT_EQ(Shape(back.Root()), Shape(w.Root()));
  // The literal also proves that the source tree was built as planned; comparing the two worlds
  // alone would pass if both lacked a branch.
  EXPECT_EQ(Shape(back.Root()),
            "CONT:object(CAM :object PONT:object AMBT:object CONT:group(MESH:tri "
            "CONT:inner(MESH:deep ) ) ) "
            "SPOT:second top ");
  ASSERT_NE(back.Camera(), nullptr);
  EXPECT_EQ(back.Camera()->id, w.Camera()->id);
  EXPECT_EQ(back.Light()->id, w.Light()->id);
  EXPECT_EQ(back.Ambient()->id, w.Ambient()->id);
  // The file names the camera by id, and the selection must be the loaded tree's own object with
  // that id.
  EXPECT_EQ(back.Camera(), back.FindById(w.Camera()->id));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(back.palette.colours[i], w.palette.colours[i]) << i;
  EXPECT_STREQ(back.info.infoCreator, "tests");
  NVectorWorld::BitmapList* backLists[3] = {&back.textureMaps, &back.bumpMaps, &back.lightMaps};
  for (int i = 0; i < 3; ++i) {
    NBitmap* b = backLists[i]->Get(static_cast<uint32_t>(3 * i + 1));
    ASSERT_NE(b, nullptr) << names[i];
    EXPECT_STREQ(b->name, names[i]);
    EXPECT_EQ(b->width, 4 + i);
  }
  // Matrices are current after loading: the deep mesh sits under the moved group.
  Knot* deep =
      back.Root()
          ->firstChild->nextSibling->nextSibling->nextSibling->firstChild->nextSibling->firstChild;
  // The path goes to the root's fourth child (the group, after camera, light and ambient), past
  // "tri" to "inner", and then to its only child.
  auto* mesh = NMeshObject::Exactly(deep);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->worldMatrix.m[3], 1);
  EXPECT_EQ(mesh->worldMatrix.m[11], 3);
  // Loaded faces refer to their vertices by address again, as they did in the source mesh.
  EXPECT_TRUE(mesh->TestFlags(NVectorObject::kVertexAddress));
  EXPECT_EQ(mesh->Vertices()[1].position.x, 0.1);
  EXPECT_EQ(mesh->FirstFace()->normalZ, -16384);
  // Saving the loaded world again gives the same bytes.
  const std::string again = TempPath("again");
  ASSERT_EQ(back.Save(again.c_str()), 1);
  // Equal bytes cover what the single checks above leave out, and also require that ids and slots
  // are not renumbered by loading.
  EXPECT_EQ(ReadFile(again), ReadFile(path));
  std::remove(path.c_str());
  std::remove(again.c_str());
}

// The 88-byte "STAT" record sits just before the last two "END " chunks of the file.
size_t StatOffset(const Bytes& file) { return file.size() - 24 - 88; }

TEST(World, StoredSelectionsThatNameNothingOrTheWrongClassStayEmpty) {
  NVectorWorld w;
  w.NewWorld();
  const std::string path = TempPath("stat");
  ASSERT_EQ(w.Save(path.c_str()), 1);
  Bytes file = ReadFile(path);
  const size_t stat = StatOffset(file);
  // Guards the computed offset: the 12-byte chunk header, which begins with the tag, lies directly
  // before the record. If the layout at the end of the file changed, the patches below would hit
  // other data.
  ASSERT_EQ(std::memcmp(&file[stat - 12], "STAT", 4), 0);
  auto put = [&](size_t at, uint32_t v) { nerix_test::PutLe(file, at, v, 4); };
  // The last 12 bytes of the 88-byte record are three 4-byte ids, at 76, 80 and 84. Each is
  // replaced with one that cannot serve its purpose.
  put(stat + 76, 0xDEADBEEF);       // camera: no such id
  put(stat + 80, w.Ambient()->id);  // light: the ambient light, which is no light source
  put(stat + 84, w.Root()->id);     // ambient: a container
  WriteFile(path, file);
  NVectorWorld back;
  // Unusable ids do not make the load fail; they only leave the selections empty.
  ASSERT_EQ(back.Load(path.c_str()), 1);
  EXPECT_EQ(back.Camera(), nullptr);
  EXPECT_EQ(back.Light(), nullptr);
  EXPECT_EQ(back.Ambient(), nullptr);
  // The three default objects are still in the tree, so suitable ones can be found there for all
  // the empty selections.
  EXPECT_EQ(back.ChooseMissingSelections(), 1);
  EXPECT_EQ(back.Camera()->tag, MakeFourCC("CAM "));
  EXPECT_EQ(back.Light()->tag, MakeFourCC("PONT"));
  EXPECT_EQ(back.Ambient()->tag, MakeFourCC("AMBT"));
  std::remove(path.c_str());
}

TEST(World, FilesWhoseFirstChunkIsNotTheMainContainerDoNotLoad) {
  const std::string path = TempPath("notmain");
  // Variant 0 has the right tag but the wrong kind, variant 1 the right kind but the wrong tag.
  // Load must check both.
  for (int variant = 0; variant < 2; ++variant) {
    NChunkStream s("VECTFILE", 0x10000);
    ASSERT_TRUE(s.Create(path.c_str(), NChunkStream::kNone));
    if (variant == 0) {
      s.BeginChunk(MakeFourCC("MAIN"), NChunkStream::kNone);  // a data chunk named MAIN
      s.WriteBlock("x", 1);
    } else {
      s.BeginChunk(MakeFourCC("WRLD"), NChunkStream::kSubs);
    }
    s.Close();
    NVectorWorld w;
    w.NewWorld();
    EXPECT_EQ(w.Load(path.c_str()), 0) << variant;
    EXPECT_FALSE(w.LastError().empty());
  }
  NVectorWorld w;
  // A file that does not exist must give the same result, 0, on a world that was never filled.
  EXPECT_EQ(w.Load((path + ".missing").c_str()), 0);
  std::remove(path.c_str());
}

// Every cut and many byte changes of a saved world must fail or load cleanly, never crash,
// and leave a world that Clear and NewWorld rebuild.
TEST(World, DamagedFilesFailCleanly) {
  NVectorWorld w;
  w.NewWorld();
  AddTriangleMesh(w.Root(), "m");
  const std::string path = TempPath("damaged");
  ASSERT_EQ(w.Save(path.c_str()), 1);
  const Bytes good = ReadFile(path);
  const std::string bad = TempPath("bad");
  // One world takes all the damaged files in turn, so anything a failed load leaves behind would
  // also show in the loads after it.
  NVectorWorld v;
  auto check = [&](const Bytes& file, const std::string& what) {
    WriteFile(bad, file);
    // The result is ignored on purpose: some changes, such as one in a stored coordinate, can
    // still give a loadable file.
    v.Load(bad.c_str());
    // Whatever the outcome, selections are valid objects of the tree or none.
    if (v.Camera()) {
      EXPECT_EQ(v.Contains(v.Camera()), v.Camera()) << what;
    }
    if (v.Light()) {
      EXPECT_EQ(v.Contains(v.Light()), v.Light()) << what;
    }
    v.Clear();
    v.NewWorld();
    EXPECT_NE(v.Camera(), nullptr);
  };
  // Starts with the empty file and grows by 5 bytes, so cuts fall inside chunk headers as well as
  // inside their contents.
  for (size_t cut = 0; cut < good.size(); cut += 5)
    check(Bytes(good.begin(), good.begin() + cut), "cut");
  // The first 12 bytes are the file's signature and version; the changes start at the first chunk
  // behind them. Taking every third byte limits the number of loads.
  for (size_t at = 12; at < good.size(); at += 3) {
    // Zero and 0xFF push lengths and counts to extremes, while flipping the lowest bit gives a
    // near miss, for example 0x43 becomes 0x42.
    for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[at] ^ 0x01)}) {
      Bytes file = good;
      file[at] = value;
      check(file, "byte " + std::to_string(at));
    }
  }
  std::remove(path.c_str());
  std::remove(bad.c_str());
}

TEST(World, WrongPayloadLengthsAndDeepTreesAreRefused) {
  const std::string path = TempPath("hostile");
  auto build = [&](auto body) {
    NChunkStream s("VECTFILE", 0x10000);
    ASSERT_TRUE(s.Create(path.c_str(), NChunkStream::kNone));
    s.BeginChunk(MakeFourCC("MAIN"), NChunkStream::kSubs);
    s.BeginChunk(MakeFourCC("OBJ "), NChunkStream::kSubs);
    body(s);
    // Close also ends the chunks still open, here "OBJ " and "MAIN" and whatever the body left
    // open; the last case below relies on this and must load.
    s.Close();
  };
  // A camera chunk holding a light's 132 bytes.
  build([](NChunkStream& s) {
    uint8_t payload[132] = {};
    s.BeginChunk(MakeFourCC("CAM "), 0);
    s.WriteBlock(payload, sizeof payload);
    s.EndChunk();
  });
  NVectorWorld w;
  EXPECT_EQ(w.Load(path.c_str()), 0);
  // "SONS" nested deeper than the stream allows, built by hand (the writer refuses to).
  {
    // Lays out a chunk as tag, size, kind and body. The size counts the 12 header bytes too, so an
    // "END " chunk with no body has size 12.
    auto chunk = [](const char* tag, const char* kind, const Bytes& body) {
      Bytes b(tag, tag + 4);
      const uint32_t size = uint32_t(12 + body.size());
      nerix_test::AppendLe32(b, size);
      b.insert(b.end(), kind, kind + 4);
      b.insert(b.end(), body.begin(), body.end());
      return b;
    };
    const Bytes end = chunk("END ", "NONE", {});
    Bytes inner = end;
    // The nesting grows from the inside out: each round puts the result so far into a "SONS" chunk
    // behind a container with a 124-byte zero record, and closes that level with an "END " chunk.
    // After 45 rounds the first container is the deepest.
    for (int i = 0; i < 45; ++i) {
      Bytes body = chunk("CONT", "NONE", Bytes(124, 0));
      Bytes sons = chunk("SONS", "SUBS", inner);
      body.insert(body.end(), sons.begin(), sons.end());
      body.insert(body.end(), end.begin(), end.end());
      inner = body;
    }
    // The signature is followed by 0x10000 in little-endian order, the same version that the
    // NChunkStream writers here are given.
    Bytes file = {'V', 'E', 'C', 'T', 'F', 'I', 'L', 'E', 0, 0, 1, 0};
    Bytes obj = chunk("OBJ ", "SUBS", inner);
    obj.insert(obj.end(), end.begin(), end.end());
    Bytes main = chunk("MAIN", "SUBS", obj);
    file.insert(file.end(), main.begin(), main.end());
    file.insert(file.end(), end.begin(), end.end());
    WriteFile(path, file);
  }
  EXPECT_EQ(w.Load(path.c_str()), 0);
  // The refusal comes deep inside the tree, so objects may already have been created; the world
  // must still be reusable.
  w.Clear();
  EXPECT_EQ(w.NewWorld(), 1);
  // Unknown chunks at every level are skipped.
  build([](NChunkStream& s) {
    s.BeginChunk(MakeFourCC("ZZZZ"), NChunkStream::kSubs);
    s.BeginChunk(MakeFourCC("DATA"), 0);
    s.WriteBlock("abc", 3);
  });
  EXPECT_EQ(w.Load(path.c_str()), 1) << w.LastError();
  EXPECT_EQ(w.Camera(), nullptr);  // no "STAT": no selections
  std::remove(path.c_str());
}

TEST(World, ASecondObjectTreeIsRefused) {
  // Found by fuzzing: an empty tree followed by a second one left no anchor for the second.
  const std::string path = TempPath("twotrees");
  // Both orders of events are needed: after an empty first tree nothing is linked yet, while a
  // filled first tree already has a container when the second arrives.
  for (bool firstEmpty : {true, false}) {
    NChunkStream s("VECTFILE", 0x10000);
    ASSERT_TRUE(s.Create(path.c_str(), NChunkStream::kNone));
    s.BeginChunk(MakeFourCC("MAIN"), NChunkStream::kSubs);
    for (int tree = 0; tree < 2; ++tree) {
      s.BeginChunk(MakeFourCC("OBJ "), NChunkStream::kSubs);
      // The second tree always holds one container; the first does only when firstEmpty is false.
      if (tree == 1 || !firstEmpty) {
        uint8_t payload[124] = {};
        s.BeginChunk(MakeFourCC("CONT"), 0);
        s.WriteBlock(payload, sizeof payload);
        s.EndChunk();
      }
      // Ends this "OBJ " chunk so that the next one becomes its neighbour under "MAIN" instead of
      // being nested in it.
      s.EndChunk();
    }
    s.Close();
    NVectorWorld w;
    EXPECT_EQ(w.Load(path.c_str()), 0) << "first tree empty: " << firstEmpty;
    w.Clear();
    EXPECT_EQ(w.NewWorld(), 1);
  }
  std::remove(path.c_str());
}

TEST(World, ARepeatedBitmapListReplacesTheFirst) {
  // Found by fuzzing: a second "TMAP" list made the first one's bitmaps unreachable (a leak
  // that LeakSanitizer reports in the sanitized build).
  const std::string path = TempPath("twolists");
  NChunkStream s("VECTFILE", 0x10000);
  ASSERT_TRUE(s.Create(path.c_str(), NChunkStream::kNone));
  s.BeginChunk(MakeFourCC("MAIN"), NChunkStream::kSubs);
  // Both lists put their single bitmap in slot 0. If the second replaces the first, slot 0 has
  // width 6 and slot 1 is empty; appending would leave width 4 in slot 0 and fill slot 1.
  for (int width : {4, 6}) {
    NList<NBitmap, 2048> list(nullptr, MakeFourCC("LIST"));
    auto* bitmap = new NBitmap();
    ASSERT_EQ(bitmap->Create(width, 2, 8), 1);
    list.Add(bitmap);
    ASSERT_TRUE(list.Write(s, MakeFourCC("TMAP")));
  }
  s.EndChunk();
  s.Close();
  NVectorWorld w;
  ASSERT_EQ(w.Load(path.c_str()), 1);
  ASSERT_NE(w.TextureMaps().slot[0], nullptr);
  EXPECT_EQ(w.TextureMaps().slot[0]->width, 6);
  EXPECT_EQ(w.TextureMaps().slot[1], nullptr);
  std::remove(path.c_str());
}

int CountFilesStartingWith(const std::string& dir, const std::string& prefix) {
  int n = 0;
  // A folder that cannot be opened counts as 0, which the caller's expected count of 1 would show
  // as a failure.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) ++n;
    closedir(d);
  }
  return n;
}

TEST(World, AFailedSaveLeavesThePreviousFileWhole) {
  NVectorWorld w;
  w.NewWorld();
  const std::string path = TempPath("keep");
  ASSERT_EQ(w.Save(path.c_str()), 1);
  const Bytes before = ReadFile(path);
  // A mesh whose indices cannot be stored in 16 bits makes the write fail half way.
  auto* m = new NMeshObject(w.Root(), MakeFourCC("MESH"));
  w.Root()->AddChild(m);
  m->SetVertexCount(70000);
  // Index 69999 is above 65535, the largest value that 16 bits can hold.
  m->SetTriangleCount(1)->First()->vertices[0].index = 69999;
  m->ToDirectReferences();
  EXPECT_EQ(w.Save(path.c_str()), 0);
  EXPECT_FALSE(w.LastError().empty());
  EXPECT_EQ(ReadFile(path), before);
  // The saved file's own name serves as the prefix, so the count covers the file itself and any
  // temporary whose name extends it. Exactly 1 means that only the file is there.
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_EQ(CountFilesStartingWith(path.substr(0, path.rfind('/')), name), 1);  // no temporary left
  // A path inside a folder that does not exist must also be reported as a failed save.
  EXPECT_EQ(w.Save((path + ".nodir/x.nve").c_str()), 0);
  std::remove(path.c_str());
}

TEST(World, SavingThroughALinkUpdatesTheFileItPointsAt) {
  NVectorWorld w;
  w.NewWorld();
  const std::string target = TempPath("linked");
  const std::string link = target + ".link";
  ASSERT_EQ(w.Save(target.c_str()), 1);
  // symlink fails if the name is already taken, so a leftover from an earlier run is removed
  // first.
  std::remove(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // Changes the world between the two saves, so that the target's new content can be told from its
  // old one.
  w.Root()->AddChild(new NMeshObject(w.Root(), MakeFourCC("MESH")));
  ASSERT_EQ(w.Save(link.c_str()), 1) << w.LastError();
  struct stat st;
  // lstat looks at the link itself, where stat would follow it and report the target. It shows
  // that saving did not put a plain file in the link's place.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  NVectorWorld back;
  // Read through the target's own name: the mesh added after the first save must have arrived
  // there.
  ASSERT_EQ(back.Load(target.c_str()), 1);
  EXPECT_NE(back.Root()->firstChild, nullptr);
  int meshes = 0;
  for (auto* k = back.Root()->firstChild; k; k = k->nextSibling)
    meshes += k->tag == MakeFourCC("MESH");
  EXPECT_EQ(meshes, 1);
  std::remove(link.c_str());
  std::remove(target.c_str());
}

}  // namespace

namespace {

// A world whose file is large enough to be mapped when read and written in many buffered
// pieces: thousands of small meshes and one large mesh whose faces have 0 to 5 references.
void BuildLargeWorld(NVectorWorld& w) {
  w.NewWorld();
  for (int i = 0; i < 2500; ++i) AddTriangleMesh(w.Root(), ("m" + std::to_string(i)).c_str());
  auto* big = new NMeshObject(w.Root(), MakeFourCC("MESH"));
  big->SetName("big");
  w.Root()->AddChild(big);
  constexpr uint32_t kVertices = 5000, kFaces = 30000;
  NVertexArray* va = big->SetVertexCount(kVertices);
  for (uint32_t i = 0; i < kVertices; ++i) {
    // Whole-number division comes before the factor 0.5, so rows are half a unit apart. For i =
    // 100 the position is (29, 0.5, 2.75).
    va->Vertices()[i].position = NVector3(i % 71, i / 71 * 0.5, (i * 7 % 13) * 0.25);
    va->Vertices()[i].normal = NVector3(0, 0, -1);
    va->Vertices()[i].textureU = static_cast<int32_t>(i << 8);
    va->Vertices()[i].textureV = -static_cast<int32_t>(i);
  }
  size_t bytes = 0;
  // Face records differ in length with their number of references, so the total must be known
  // before the array is allocated.
  for (uint32_t i = 0; i < kFaces; ++i) bytes += FaceRecordSize(i % 6);
  big->faceArray = NewFaceArray(kFaces, bytes);
  NFace* f = big->faceArray->First();
  // NextFace is given only the current face, so the fields that describe its length must be set
  // before the loop steps on.
  for (uint32_t i = 0; i < kFaces; ++i, f = NextFace(f)) {
    f->vertexCount = static_cast<uint8_t>(i % 6);
    f->size = static_cast<uint16_t>(FaceRecordSize(f->vertexCount));
    f->mode = static_cast<uint8_t>(i % 51);
    f->reserved = static_cast<uint8_t>(i);
    f->phong = static_cast<uint8_t>(i % 17);
    // The product wraps at 32 bits and its upper half is kept, which scatters the values: i = 1
    // gives 0x9E37.
    f->colourWord = static_cast<uint16_t>(i * 2654435761u >> 16);
    f->normalX = static_cast<int32_t>(i), f->normalY = -static_cast<int32_t>(i);
    f->normalZ = 7, f->plane = static_cast<int32_t>(i * 977);
    // A face with no references skips this loop. Face 5 has five and gets the vertices 155, 1164,
    // 2173, 3182 and 4191; the remainder keeps every index below 5000.
    for (unsigned k = 0; k < f->vertexCount; ++k)
      f->vertices[k].index = (i * 31 + k * 1009) % kVertices;
  }
  // The faces were filled by hand with vertex numbers, so the flags must say so before
  // ToDirectReferences converts them to addresses.
  big->flags = (big->flags & ~NVectorObject::kVertexAddress) | NVectorObject::kVertexIndex;
  // A failing ASSERT leaves only this helper, not the test that called it, and requires the helper
  // to return void.
  ASSERT_EQ(big->ToDirectReferences(), 1);
}

}  // namespace

TEST(World, LargeFilesRoundTripWithEveryFaceKept) {
  NVectorWorld w;
  BuildLargeWorld(w);
  const std::string path = TempPath("large"), again = TempPath("large_again");
  ASSERT_EQ(w.Save(path.c_str()), 1) << w.LastError();
  const Bytes saved = ReadFile(path);
  ASSERT_GT(saved.size(), 2u << 20);  // past the size from which files are mapped

  NVectorWorld v;
  ASSERT_EQ(v.Load(path.c_str()), 1) << v.LastError();
  EXPECT_EQ(Shape(v.Root()), Shape(w.Root()));
  NMeshObject* a = nullptr;
  NMeshObject* b = nullptr;
  // The large mesh is found by name; the cast relies on "big" being given to a mesh and to nothing
  // else in this world.
  for (Knot* k = w.Root()->firstChild; k; k = k->nextSibling)
    if (!std::strcmp(k->name, "big")) a = static_cast<NMeshObject*>(k);
  for (Knot* k = v.Root()->firstChild; k; k = k->nextSibling)
    if (!std::strcmp(k->name, "big")) b = static_cast<NMeshObject*>(k);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(b->OwnFaceCount(), a->OwnFaceCount());
  ASSERT_EQ(b->OwnVertexCount(), a->OwnVertexCount());
  const NFace* fa = a->faceArray->First();
  const NFace* fb = b->faceArray->First();
  for (uint32_t i = 0; i < a->OwnFaceCount(); ++i, fa = NextFace(fa), fb = NextFace(fb)) {
    ASSERT_EQ(std::memcmp(fa, fb, kFaceHeaderSize), 0) << "face " << i;
    // The references are addresses and differ between the two worlds, so each is compared as its
    // distance from the start of its own vertex array. For the same reason the memcmp above stops
    // at the face header.
    for (unsigned k = 0; k < fa->vertexCount; ++k)
      ASSERT_EQ(fb->vertices[k].vertex - b->Vertices(), fa->vertices[k].vertex - a->Vertices());
  }
  for (uint32_t i = 0; i < a->OwnVertexCount(); ++i) {
    const NVertex& x = a->Vertices()[i];
    const NVertex& y = b->Vertices()[i];
    ASSERT_EQ(y.position.x, x.position.x);
    ASSERT_EQ(y.position.y, x.position.y);
    ASSERT_EQ(y.textureV, x.textureV);
    ASSERT_EQ(y.intensity, 0);
  }
  // Saving the loaded world again gives the same bytes: nothing was dropped.
  ASSERT_EQ(v.Save(again.c_str()), 1) << v.LastError();
  EXPECT_EQ(ReadFile(again), saved);
  std::remove(path.c_str());
  std::remove(again.c_str());
}

TEST(World, DamagedLargeFilesFailCleanly) {
  NVectorWorld w;
  BuildLargeWorld(w);
  const std::string path = TempPath("large_damaged"), bad = TempPath("large_bad");
  ASSERT_EQ(w.Save(path.c_str()), 1);
  const Bytes good = ReadFile(path);
  NVectorWorld v;
  auto check = [&](const Bytes& file) {
    WriteFile(bad, file);
    v.Load(bad.c_str());
    if (v.Camera()) {
      EXPECT_EQ(v.Contains(v.Camera()), v.Camera());
    }
    v.Clear();
  };
  // Cuts and damaged bytes, most of them in the large mesh at the end of the object tree.
  for (size_t cut : {good.size() - 1, good.size() - 13, good.size() / 2, good.size() - 200000})
    check(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
  // Samples the last 400000 bytes at 41 places with two values each, 82 loads in all, since trying
  // every byte of a file this large would take too long. The subtraction needs a file longer than
  // that, which the size check in the round-trip test of the same world confirms.
  for (size_t at = good.size() - 400000; at < good.size(); at += 9973) {
    for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF)}) {
      Bytes file = good;
      file[at] = value;
      check(file);
    }
  }
  std::remove(path.c_str());
  std::remove(bad.c_str());
}
