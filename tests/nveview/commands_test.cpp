// The File, Object, Colour, Options and Help commands: their effect on the world, the files
// and the messages, through the scripted dialogs.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "control_panel.h"
#include "frame_view.h"
#include "imaging/frame.h"
#include "menu.h"
#include "raster/raster_engine16.h"
#include "test_support.h"

using namespace viewer;

namespace {

// True for a folder as well as a file, since QFileInfo::exists makes no difference between them.
bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// The default scene below a fresh root: camera, light, ambient.
void ExpectNewWorld(NViewerWindow& v) {
  NVectorWorld& w = *v.Doc().world;
  // A failed ASSERT here returns from this helper alone, and the calling test runs on. The null
  // checks come first because the lines below go through these pointers.
  ASSERT_NE(w.Root(), nullptr);
  ASSERT_NE(w.Camera(), nullptr);
  // These four links fix both the order and the number of children: camera, light, ambient, then
  // the end of the chain. Other tests build on that count of three when they expect 4 or 5
  // children after adding something.
  EXPECT_EQ(w.Root()->firstChild, w.Camera());
  EXPECT_EQ(w.Camera()->nextSibling, w.Light());
  EXPECT_EQ(w.Light()->nextSibling, w.Ambient());
  EXPECT_EQ(w.Ambient()->nextSibling, nullptr);
  EXPECT_EQ(v.Doc().currentObject, w.Root());
  EXPECT_EQ(v.Doc().currentCamera, w.Camera());
  EXPECT_EQ(v.Doc().currentLight, w.Light());
  // The engine keeps its own light pointers beside those of the world, so a replaced world must be
  // bound to it again. Comparing addresses shows that it holds these very objects and not others
  // with equal values.
  EXPECT_EQ(v.Engine()->lights[0], w.Light());
  EXPECT_EQ(v.Engine()->lights[NRasterEngine::kAmbientSlot], w.Ambient());
}

}  // namespace

TEST(Commands, NewAsksAndOnlyOkDiscards) {
  // The fixture gives the window through -> and *, while its own members, such as the scripted
  // dialogs and the temporary folder, are reached with a dot.
  Viewer v;
  AddTriangles(v->Doc().world->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // One answer is scripted, for the first New. The second New below has none of its own and is
  // expected to be taken as Ok, which other tests rely on when they call New without a script.
  v.dialogs.answers = {NMessageAnswer::Cancel};
  v->Command(kCmdNew);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  const auto& m = v.dialogs.messages[0];
  EXPECT_EQ(m.text, "\nAre you sure you want to discard the current world ?\n");
  EXPECT_EQ(m.title, "New World");
  EXPECT_EQ(m.icon, NMessageIcon::Question);
  EXPECT_EQ(m.buttons, NMessageButtons::OkCancelDefaultCancel);
  // Three default children plus the added mesh make 4; a discarded world would be back at 3.
  EXPECT_EQ(ChildNames(v->Doc().world->Root()).size(), 4u);  // kept

  v->Command(kCmdNew);  // answered Ok
  ExpectNewWorld(*v);
}

TEST(Commands, SaveOfANewWorldWritesNonameWithoutDialog) {
  Viewer v;
  v->Command(kCmdSave);
  // A world that has had no file name chosen is still saved without asking, so neither list of the
  // scripted dialogs may have grown.
  EXPECT_TRUE(v.dialogs.fileRequests.empty());
  EXPECT_TRUE(v.dialogs.messages.empty());
  // The document's name is the bare noname.nve, yet the file is looked for in the fixture's
  // folder, so the test depends on relative names resolving there.
  EXPECT_TRUE(Exists(v.folder.Path("noname.nve")));
  EXPECT_TRUE(v->windowTitle().contains("noname.nve"));
}

TEST(Commands, SaveAsThenOpenRestoresTheWorld) {
  Viewer v;
  AddTriangles(v->Doc().world->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 7, 3, "triangle");
  const std::string path = v.folder.Path("scene.nve");
  v.dialogs.files = {path};
  v->Command(kCmdSaveAs);
  ASSERT_EQ(v.dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(v.dialogs.fileRequests[0].title, "Save Vector File");
  // The dialog proposes the document's current file name, which for a new world is noname.nve.
  EXPECT_EQ(v.dialogs.fileRequests[0].initialName, "noname.nve");
  EXPECT_EQ(v.dialogs.fileRequests[0].filters[0].text, "Nerix Vector Engine files (*.NVE)");
  EXPECT_EQ(v.dialogs.fileRequests[0].filters[1].pattern, "*.*");
  // Save As also moves the document to the chosen path, and the title then shows just the name
  // part.
  EXPECT_EQ(v->Doc().worldFileName, path);
  EXPECT_TRUE(v->windowTitle().endsWith("scene.nve"));

  // Without this step the triangle would still be in memory, and finding it after the Open would
  // prove nothing about the file. New also takes the file name back to noname.nve.
  v->Command(kCmdNew);
  EXPECT_EQ(v->Doc().worldFileName, "noname.nve");
  v.dialogs.files = {path};
  v->Command(kCmdOpen);
  EXPECT_EQ(v.dialogs.fileRequests.back().title, "Load Vector File");
  EXPECT_EQ(v->Doc().worldFileName, path);
  const auto names = ChildNames(v->Doc().world->Root());
  ASSERT_EQ(names.size(), 4u);
  // Index 3 follows camera, light and ambient, so the saved order of children has to survive the
  // round trip.
  EXPECT_EQ(names[3], "triangle");
  // Opening replaces the objects, so the document's camera and the engine's light must point into
  // the loaded world; a pointer kept from the old one would fail here.
  EXPECT_EQ(v->Doc().currentCamera, v->Doc().world->Camera());
  EXPECT_EQ(v->Engine()->lights[0], v->Doc().world->Light());
  v->Tick();  // renders the loaded world
}

TEST(Commands, FailedOpenKeepsTheWorldThatWasShown) {
  Viewer v;
  AddTriangles(v->Doc().world->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "kept");
  // The address is kept so that the test can tell the untouched world from an equal one built
  // anew.
  NVectorWorld* before = v->Doc().world;
  const std::string bad =
      WriteFile(v.folder, "bad.nve", {'V', 'E', 'C', 'T', 'F', 'I', 'L', 'E', 0, 0, 1, 0, 9});
  v.dialogs.files = {bad};
  v->Command(kCmdOpen);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  // The described first line, then the file and the reader's reason.
  EXPECT_EQ(v.dialogs.messages[0].text,
            "Error while reading NVE file\n\nbad.nve: not a world file: the first chunk is not "
            "the container \"MAIN\"");
  EXPECT_EQ(v.dialogs.messages[0].title, "Error in Nerix Vector Engine:");
  EXPECT_EQ(v.dialogs.messages[0].icon, NMessageIcon::Error);
  // Nothing of the world that was shown is lost, and Save still goes to its file, not over
  // the file that could not be read.
  EXPECT_EQ(v->Doc().world, before);
  // The mesh was added last, so it must still be the last child.
  EXPECT_EQ(ChildNames(before->Root()).back(), "kept");
  EXPECT_EQ(v->Doc().worldFileName, "noname.nve");
  EXPECT_EQ(v->Engine()->lights[0], before->Light());
  // Drawing once more exercises the kept world together with the engine's light bindings after the
  // failed read.
  v->Tick();
}

TEST(Commands, CancelledDialogsChangeNothing) {
  Viewer v;
  // No file names are scripted in this test, so each of the file dialogs below ends as if it had
  // been cancelled.
  NVectorWorld::Knot* root = v->Doc().world->Root();
  for (int id :
       {kCmdOpen, kCmdSaveAs, kCmdImport, kCmdObjectImport, kCmdPaletteLoad, kCmdPaletteSave}) {
    v->Command(id);
    EXPECT_EQ(v->Doc().world->Root(), root) << id;
  }
  EXPECT_TRUE(v.dialogs.messages.empty());
  // The titles stand in the same order as the command ids above, because the requests are compared
  // by index. A new id in the loop needs its title at the same place here.
  const std::vector<std::string> titles = {"Load Vector File", "Save Vector File",
                                           "Import File",      "Import Objects",
                                           "Import Palette",   "Export Palette"};
  ASSERT_EQ(v.dialogs.fileRequests.size(), titles.size());
  for (size_t i = 0; i < titles.size(); ++i) EXPECT_EQ(v.dialogs.fileRequests[i].title, titles[i]);
  // Index 2 is the world import and index 4 the palette load, counted in the order of the loop.
  EXPECT_EQ(v.dialogs.fileRequests[2].filters[0].text, "3D-Studio files (*.3DS)");
  EXPECT_EQ(v.dialogs.fileRequests[2].initialName, "");
  EXPECT_EQ(v.dialogs.fileRequests[4].filters[0].text, "18 bit PAL files (*.PAL)");
}

TEST(Commands, ANameTooLongForTheBufferIsACommonDialogError) {
  Viewer v;
  // The dialog does return a name here, but one of 300 characters, which is to be reported as an
  // error and not opened in shortened form.
  v.dialogs.files = {std::string(300, 'a')};
  v->Command(kCmdOpen);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  // 12291 is 0x3003, the Windows common dialog code for a file name buffer that is too small.
  EXPECT_EQ(v.dialogs.messages[0].text, "Common Dialog Error: 12291");
  EXPECT_EQ(v.dialogs.messages[0].title, "WARNING");
  EXPECT_EQ(v.dialogs.messages[0].icon, NMessageIcon::Error);
  EXPECT_EQ(v->Doc().worldFileName, "noname.nve");
}

TEST(Commands, ImportReplacesTheWorldOrReportsFailure) {
  Viewer v;
  AddTriangles(v->Doc().world->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "old");
  // Files that yield nothing change nothing, and the message says why.
  const struct {
    std::string path;
    std::string text;
  } failures[] = {
      {v.folder.Path("missing.3ds"), "3DS-Import failed.\n\nmissing.3ds: no such file"},
      {WriteFile(v.folder, "empty.3ds", {}),
       "3DS-Import failed.\n\nempty.3ds: the file holds no mesh, light or camera"},
      {WriteFile(v.folder, "garbage.3ds", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}),
       "3DS-Import failed.\n\ngarbage.3ds: the file holds no mesh, light or camera"},
      // A folder has no name part: the message names the whole path.
      {v.folder.Path(""), "3DS-Import failed.\n\n" + v.folder.Path("") + ": is a directory"},
  };
  for (const auto& f : failures) {
    // The messages are cleared for each case so that the count of one and index 0 refer to this
    // import alone.
    v.dialogs.messages.clear();
    v.dialogs.files = {f.path};
    v->Command(kCmdImport);
    ASSERT_EQ(v.dialogs.messages.size(), 1u) << f.path;
    EXPECT_EQ(v.dialogs.messages[0].text, f.text);
    // The mesh named old is the marker: it stays the last child until an import succeeds.
    EXPECT_EQ(ChildNames(v->Doc().world->Root()).back(), "old");  // unchanged
  }

  v.dialogs.files = {WriteFile(v.folder, "ship.3ds", Small3ds("hull", 2))};
  v->Command(kCmdImport);
  const auto names = ChildNames(v->Doc().world->Root());
  // The mesh named old must be gone. Had the import added to the world instead of replacing it,
  // there would be 5 children.
  ASSERT_EQ(names.size(), 4u);  // camera, light, ambient, the imported container
  NVectorWorld& w = *v->Doc().world;
  // The imported meshes don't hang directly below the root: the sibling after the ambient light is
  // a container, and hull is its one child.
  EXPECT_EQ(ChildNames(w.Ambient()->nextSibling), std::vector<std::string>{"hull"});
  EXPECT_EQ(v->Doc().currentObject, w.Root());
  EXPECT_EQ(v->Engine()->lights[0], w.Light());
  v->Tick();
}

TEST(Commands, ObjectImportAddsUnderTheCurrentObject) {
  Viewer v;
  NLightObject* light = v->Doc().world->Light();
  // A light is chosen as the parent to show that the import goes below whatever object is current,
  // not just below the root or a container.
  v->Doc().currentObject = light;
  v.dialogs.files = {WriteFile(v.folder, "part.3ds", Small3ds("part", 1))};
  v->Command(kCmdObjectImport);
  ASSERT_NE(light->firstChild, nullptr);
  // As with the world import, a container comes first and the mesh lies one level deeper.
  EXPECT_EQ(ChildNames(light->firstChild), std::vector<std::string>{"part"});
  // The root's direct children stay at 3 because the new container went below the light.
  EXPECT_EQ(ChildNames(v->Doc().world->Root()).size(), 3u);  // the rest of the world stays
  EXPECT_EQ(v->Doc().currentObject, light);
}

TEST(Commands, NewLightAndCameraBecomeLastChildrenButNotActive) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NCameraObject* camera = w.Camera();
  // The camera is made before the light, so the light must end up last in the chain.
  v->Command(kCmdNewCamera);
  v->Command(kCmdNewLight);
  // ChildNames gives names, but the checks below need the object itself, so the sibling chain is
  // walked to its end. The default children guarantee that there is a first one.
  NVectorWorld::Knot* last = w.Root()->firstChild;
  while (last->nextSibling) last = last->nextSibling;
  EXPECT_EQ(last->tag, MakeFourCC("LIGH"));
  // The tag and the exact class are checked separately, since the cast in the next check is right
  // only if the object really is an NLightObject.
  EXPECT_EQ(typeid(*last), typeid(NLightObject));
  EXPECT_EQ(static_cast<NLightObject*>(last)->Colour().red, 255);
  // Three default children plus the new camera and the new light.
  EXPECT_EQ(ChildNames(w.Root()).size(), 5u);
  // The world's active camera and the document's current camera are separate pointers, and
  // creating a camera may move neither.
  EXPECT_EQ(w.Camera(), camera);
  EXPECT_EQ(v->Doc().currentCamera, camera);
}

TEST(Commands, DeleteOfTheRootRemovesNothing) {
  Viewer v;
  v->Doc().currentObject = v->Doc().world->Root();
  v->Command(kCmdDelete);
  // The full check also shows that the root is still the current object and that the engine's
  // lights are still bound.
  ExpectNewWorld(*v);
}

TEST(Commands, DeleteOfASubtreeHoldingTheActiveCameraSelectsAnother) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NCameraObject* first = w.Camera();
  auto* group = new NVectorObject(w.Root(), NVectorObject::kTagContainer);
  w.Root()->AddChild(group);
  auto* camera = new NCameraObject(group, NVectorObject::kTagCamera);
  group->AddChild(camera);
  // The tree was changed directly and not through a command, so the selections are brought up to
  // date here before one of the new objects is selected.
  v->Doc().ValidateSelections();
  // Selecting a camera makes it both the world's active camera and the document's current one, as
  // the two asserts confirm; the deletion has to undo both.
  v->Doc().SelectObject(camera);
  ASSERT_EQ(w.Camera(), camera);
  ASSERT_EQ(v->Doc().currentCamera, camera);
  // The open panel is a third holder of the camera pointer, checked through Target() after the
  // deletion.
  v->Command(kCmdCameraPanel);
  // The group is deleted, not the camera itself, so the command has to notice that the active
  // camera lies somewhere inside the removed subtree.
  v->Doc().currentObject = group;
  v->Command(kCmdDelete);
  EXPECT_EQ(w.Camera(), first);
  EXPECT_EQ(v->Doc().currentCamera, first);
  // The deleted group was the current object, so the selection moves to the root, which here is
  // also the group's parent.
  EXPECT_EQ(v->Doc().currentObject, w.Root());
  EXPECT_EQ(v->CameraPanel()->Target(), first);
  v->Tick();
}

TEST(Commands, DeleteOfTheEnginesLightRebindsTheEngine) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NLightObject* old = w.Light();
  v->Doc().currentObject = w.Root();
  v->Command(kCmdNewLight);
  // With 4 children the new light is the sibling after the ambient light. Any other count gives
  // null, and the assert below ends the test before the pointer is used.
  NLightObject* added = static_cast<NLightObject*>(
      ChildNames(w.Root()).size() == 4 ? w.Ambient()->nextSibling : nullptr);
  ASSERT_NE(added, nullptr);
  // Creating a light does not activate it, so the old one is still the light in engine slot 0 when
  // it is deleted.
  v->Doc().currentObject = old;
  v->Command(kCmdDelete);
  EXPECT_EQ(w.Light(), added);
  EXPECT_EQ(v->Doc().currentLight, added);
  // World, document and engine each hold a pointer to the light, and all three must move to the
  // remaining one before the next drawing.
  EXPECT_EQ(v->Engine()->lights[0], added);
  EXPECT_EQ(v->Engine()->UpdateTables(), 1);
  v->Tick();
}

TEST(Commands, DeleteOfTheOnlyAmbientLightIsRefused) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  v->Doc().currentObject = w.Ambient();
  v->Command(kCmdDelete);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  EXPECT_EQ(v.dialogs.messages[0].title, "Error in Nerix Vector Engine:");
  EXPECT_EQ(v.dialogs.messages[0].icon, NMessageIcon::Error);
  // A pointer that isn't null would not prove that the light is still in the tree, so the world is
  // asked whether it contains it.
  EXPECT_NE(w.Contains(w.Ambient()), nullptr);
  EXPECT_EQ(ChildNames(w.Root()).size(), 3u);
  EXPECT_EQ(v->Engine()->lights[NRasterEngine::kAmbientSlot], w.Ambient());
}

TEST(Commands, DeleteOfTheAmbientLightMovesWorldAndEngineToAnother) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NLightObject* old = w.Ambient();
  // An ambient light has the same class as an ordinary one; the tag passed here sets it apart.
  auto* spare = new NLightObject(w.Root(), NVectorObject::kTagAmbient);
  w.Root()->AddChild(spare);
  v->Doc().ValidateSelections();
  v->Doc().currentObject = old;
  v->Command(kCmdDelete);
  // With a spare ambient light present the deletion is carried out, unlike in the test above, so
  // no error may appear.
  EXPECT_TRUE(v.dialogs.messages.empty());
  EXPECT_EQ(w.Ambient(), spare);
  EXPECT_EQ(v->Engine()->lights[NRasterEngine::kAmbientSlot], spare);
  // Three defaults plus the spare, less the deleted light, leaves 3 again.
  EXPECT_EQ(ChildNames(w.Root()).size(), 3u);
  v->Tick();
}

TEST(Commands, ObjectInfoText) {
  Viewer v;
  // Six points taken three at a time give the 2 faces and 6 vertices expected in the text below.
  NMeshObject* mesh = AddTriangles(
      v->Doc().world->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, 5,
      1, "wing");
  // Setting a flag gives the options line something known to show, which the last check of this
  // test looks for.
  mesh->SetFlags(NVectorObject::kBackCulling);
  v->Doc().currentObject = mesh;
  v->Command(kCmdObjectInfo);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  EXPECT_EQ(v.dialogs.messages[0].title, "Object Info");
  EXPECT_EQ(v.dialogs.messages[0].icon, NMessageIcon::Information);
  char className[NObject::kClassNameSize];
  // Class name and options are read from the mesh itself, so the expected text follows their
  // wording. Both buffers must have the sizes that NObject defines.
  mesh->ClassName(className);
  char options[NObject::kOptionStringSize];
  mesh->OptionString(options);
  // The text has two blocks of counts, first for the object and then with the number of objects.
  // The mesh has no children, so faces and vertices are 2 and 6 in both.
  const std::string expected =
      std::string("Object Name\t:wing\nObject Class\t:") + className +
      "\nObject Type\t:" + className + "\nObject Flags\t:" + options +
      "\n\nNumber of Faces\t:2\nNumber of Vertices\t:6\n\nNumber of Objects\t:" +
      std::to_string(mesh->CountObjects(true)) + "\nNumber of Faces\t:2\nNumber of Vertices\t:6\n";
  EXPECT_EQ(v.dialogs.messages[0].text, expected);
  EXPECT_NE(std::string(options).find("BACK_CULLING"), std::string::npos);
}

TEST(Commands, InformationBoxes) {
  Viewer v;
  v->Command(kCmdFrameInfo);
  v->Command(kCmdAbout);
  v->Command(kCmdBuildInfo);
  ASSERT_EQ(v.dialogs.messages.size(), 3u);
  char frame[64];
  // Width and height come from the live frame, so the test does not depend on the window's size;
  // the depth is expected to be 16.
  std::snprintf(frame, sizeof frame, "Frame Size\t:%dx%d\nFrame Depth\t:16\n", v->Frame()->width,
                v->Frame()->height);
  EXPECT_EQ(v.dialogs.messages[0].text, frame);
  EXPECT_EQ(v.dialogs.messages[0].title, "Frame Info");
  EXPECT_EQ(v.dialogs.messages[1].title, "About ROVizi");
  // rfind with position 0 can match nowhere but at the start, so a result of 0 means that the text
  // begins with this prefix. What follows it is left open.
  EXPECT_EQ(
      v.dialogs.messages[1].text.rfind("Nerix Vector Engine / Pro   1.0\nWIN32 Version \n\n", 0),
      0u);
  const std::string& build = v.dialogs.messages[2].text;
  EXPECT_EQ(build.rfind("Nerix Vector Engine/Pro  1.0\n\nBuild Info:\n - PLATFORM: Windows\n", 0),
            0u);
  EXPECT_NE(build.find("\n - 15/16 Bit Raster Code enabled\n - Debugger enabled"),
            std::string::npos);
  for (const auto& m : v.dialogs.messages) EXPECT_EQ(m.icon, NMessageIcon::Information);
}

TEST(Commands, InertItemsAndUnknownIdsDoNothing) {
  Viewer v;
  // The int casts give the list one element type, which a braced list in a range-for needs once
  // plain numbers such as 0 and 999 stand in it.
  for (int id :
       {int(kCmdNewMesh), int(kCmdEditPalette), int(kCmdLightPanel), int(kCmdDisplay), 0, 999})
    v->Command(id);
  EXPECT_TRUE(v.dialogs.messages.empty());
  EXPECT_TRUE(v.dialogs.fileRequests.empty());
  ExpectNewWorld(*v);
}

TEST(Commands, PaletteLoadShowsOnlyAfterUpdateTables) {
  Viewer v;
  // A large triangle over the middle of the view in colour 10.
  AddTriangles(v->Doc().world->Root(), {{-80, -80, 0}, {80, -80, 0}, {0, 80, 0}}, 5, 10);
  v->Tick();
  // The triangle's corners lie around the origin, which is expected to appear at the middle of the
  // view, so this pixel falls inside it.
  const int cx = v->View()->width() / 2, cy = v->View()->height() / 2;
  const uint32_t before = v->View()->Surface().Pixel(cx, cy);
  // A zero pixel would mean that the triangle was not drawn there, and the colour comparisons
  // below would say nothing.
  ASSERT_NE(before, 0u);

  // 256 colours of 3 bytes make 768; the blue byte of colour 10 is at 10 * 3 + 2 = 32.
  std::vector<uint8_t> pal(768, 0);
  pal[10 * 3 + 2] = 63;  // colour 10 becomes pure blue
  v.dialogs.files = {WriteFile(v.folder, "blue.pal", pal)};
  v->Command(kCmdPaletteLoad);
  // File values have 6 bits and palette values 8, so 63 becomes 63 * 4 = 252.
  EXPECT_EQ(v->Doc().world->palette.GetColour(10).blue, 252);
  v->Tick();
  // The world's palette has already changed, but drawing still goes by the tables built before the
  // load, so the pixel keeps its old colour until UpdateTables.
  EXPECT_EQ(v->View()->Surface().Pixel(cx, cy), before);
  v->Command(kCmdUpdateTables);
  v->Tick();
  const uint32_t after = v->View()->Surface().Pixel(cx, cy);
  EXPECT_NE(after, before);
  // The mask covers the red and green bytes of the pixel; the next check takes the blue byte.
  EXPECT_EQ(after & 0xFFFF00u, 0u);  // only blue
  EXPECT_NE(after & 0xFFu, 0u);

  const std::string saved = v.folder.Path("out.pal");
  v.dialogs.files = {saved};
  v->Command(kCmdPaletteSave);
  QFile file(QString::fromStdString(saved));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The saved file must equal the loaded one byte for byte, so the 252 in memory has to go back to
  // 63.
  EXPECT_EQ(file.readAll(), QByteArray(reinterpret_cast<const char*>(pal.data()), 768));
}

TEST(Commands, UnreadablePaletteIsReported) {
  Viewer v;
  v.dialogs.files = {WriteFile(v.folder, "short.pal", std::vector<uint8_t>(100, 1))};
  // Colour 5 is a useful probe: its bytes 15 to 17 lie within the 100 that the file does hold, so
  // a palette filled halfway before the error could show here.
  const NColour c = v->Doc().world->palette.GetColour(5);
  v->Command(kCmdPaletteLoad);
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  EXPECT_EQ(v.dialogs.messages[0].title, "Error in Nerix Vector Engine:");
  EXPECT_EQ(v->Doc().world->palette.GetColour(5), c);
}

TEST(Commands, ExitClosesAndReleasesEverything) {
  Viewer v;
  // The object tree is opened first so that Exit has a second window to release.
  v->Command(kCmdObjectTree);
  v->Command(kCmdExit);
  EXPECT_FALSE(v->Running());
  EXPECT_EQ(v->ObjectList(), nullptr);
  // Late calls can still reach the window after it has closed; neither this Tick nor the Save
  // below may need the released world.
  v->Tick();
  v->Command(kCmdSave);  // nothing left to act on
  // Save on a new world normally writes noname.nve without asking, so the missing file shows that
  // the command did nothing.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(v.folder.Path("noname.nve"))));
}

TEST(Commands, TheCommandLineOpensAWorldOrImportsA3dsFile) {
  Viewer v;
  AddTriangles(v->Doc().world->Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 5, 1, "saved");
  const std::string world = v.folder.Path("scene.nve");
  ASSERT_EQ(v->Doc().world->Save(world.c_str()), 1);
  // A 3DS file is recognised by its first chunk as well as by its extension.
  const std::string ship = WriteFile(v.folder, "ship.bin", Small3ds("hull", 1));
  // The cases share one viewer and depend on their order: the failing third case expects the world
  // and title that the second left behind.
  struct Case {
    std::string path;
    const char* lastChild;  // the last child of the root afterwards
    const char* title;
    bool error;
  } cases[] = {
      {world, "saved", "Nerix Vector Engine - scene.nve", false},
      {ship, nullptr, "Nerix Vector Engine - ship.bin (imported)", false},
      // A file that cannot be read leaves the imported world in place.
      {v.folder.Path("missing.nve"), nullptr, "Nerix Vector Engine - ship.bin (imported)", true},
  };
  for (const Case& c : cases) {
    v.dialogs.messages.clear();
    v->OpenFromCommandLine(c.path);
    EXPECT_EQ(v->windowTitle().toStdString(), c.title) << c.path;
    EXPECT_TRUE(v.dialogs.fileRequests.empty());
    if (c.error) {
      ASSERT_EQ(v.dialogs.messages.size(), 1u);
      EXPECT_EQ(v.dialogs.messages[0].text,
                "Error while reading NVE file\n\nmissing.nve: no such file");
      // After the failed open the imported container and its mesh must still be there.
      EXPECT_EQ(ChildNames(v->Doc().world->Ambient()->nextSibling),
                std::vector<std::string>{"hull"});
    } else {
      EXPECT_TRUE(v.dialogs.messages.empty()) << c.path;
    }
    // A null lastChild skips this check; the import is checked through its container instead.
    if (c.lastChild) {
      EXPECT_EQ(ChildNames(v->Doc().world->Root()).back(), c.lastChild);
    }
    if (c.path == ship) {
      // The container must exist before its children are read, so this is an assert and not an
      // expectation.
      ASSERT_NE(v->Doc().world->Ambient()->nextSibling, nullptr);
      EXPECT_EQ(ChildNames(v->Doc().world->Ambient()->nextSibling),
                std::vector<std::string>{"hull"});
    }
    // A drawing after each case, the failed one included, exercises the engine with the world that
    // is now current.
    v->Tick();
  }
}
