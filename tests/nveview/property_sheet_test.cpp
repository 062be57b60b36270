// The "Object Properties" sheet: its pages by class, OK and Cancel, the General, Mesh,
// Material, Light and Camera pages and their controls, with the file dialogs and the colour
// chooser answered by the scripted dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "control_ids.h"
#include "menu.h"
#include "support/classic_scope.h"
#include "panel_support.h"
#include "property_sheet.h"
#include "raster/render_mode.h"
#include "vector/mesh_arrays.h"

using namespace viewer;

namespace {

// Reads the titles in tab order, so a comparison with an expected vector checks the order of the
// pages as well as which ones exist.
std::vector<std::string> PageTitles(NPropertySheet& sheet) {
  std::vector<std::string> titles;
  for (int i = 0; i < sheet.Tabs()->count(); ++i)
    titles.push_back(sheet.Tabs()->tabText(i).toStdString());
  return titles;
}

// Replaces the text of a line edit through key events, as a user would, so the page sees an edit
// and not a programmatic change. The function has to return void because ASSERT_NE returns from
// it. A missing control therefore ends only this helper, and the calling test goes on with its
// next line.
void Type(QWidget* window, int id, const char* text) {
  auto* field = Control<QLineEdit>(window, id);
  ASSERT_NE(field, nullptr) << id;
  // Without the selection the keys would be added to the old text: typing "99" over "10" would
  // leave both in the field.
  field->selectAll();
  QTest::keyClicks(field, text);
}

// Walks the object tree in the order of its Next and returns the first knot that is a mesh by
// dynamic type, or null when there is none, so callers assert the result before using it.
NMeshObject* FirstMesh(NVectorWorld& w) {
  for (NKnot<NObject>* k = w.tree.first; k; k = w.tree.Next(k))
    if (auto* m = dynamic_cast<NMeshObject*>(k)) return m;
  return nullptr;
}

std::vector<std::string> ComboTexts(QComboBox* combo) {
  std::vector<std::string> texts;
  for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i).toStdString());
  return texts;
}

// A bitmap named `name` in the world's texture list at its first free slot.
int AddTexture(NVectorWorld& w, const char* name, int size = 256) {
  // The bitmap is created at 8 bits per pixel, which is where the "x8bpp" in the expected labels
  // comes from.
  auto* b = new NBitmap(nullptr, MakeFourCC("BMP "));
  b->SetName(name);
  b->Create(size, size, 8);
  w.textureMaps.Add(b);
  // The slot, not the position in any sorted list, is what a face stores as its texture number and
  // what the combo boxes keep as item data.
  return static_cast<int>(w.textureMaps.IndexOf(b));
}

}  // namespace

// Builds one sheet per kind of object and compares the complete page list. The ambient light gets
// the same pages as the ordinary light, and the root, which is none of the special kinds, gets the
// General page alone.
TEST(PropertySheet, PagesFollowTheExactClass) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  struct Case {
    NKnot<NObject>* object;
    std::vector<std::string> pages;
  } cases[] = {
      {mesh, {"General", "Mesh", "Material"}},
      {w.Light(), {"General", "Light"}},
      {w.Ambient(), {"General", "Light"}},
      {w.Camera(), {"General", "Camera"}},
      {w.Root(), {"General"}},
  };
  for (const Case& c : cases) {
    // The sheet is built but not shown: pages, title, modality and buttons are all in place after
    // the constructor, so no event loop is needed here. It goes out of scope at the end of each
    // round, before the next object's sheet is built.
    NPropertySheet sheet(&*v, &v->Doc(), c.object);
    EXPECT_EQ(PageTitles(sheet), c.pages) << c.object->name;
    EXPECT_EQ(sheet.windowTitle(), "Object Properties");
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    EXPECT_TRUE(sheet.isModal());
    auto* buttons = sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  }
}

// Works in two steps: first the named constants are compared with literal numbers, then three
// sheets are built and searched to see that the numbers really sit on controls. A renumbered
// constant fails the first step, and a control that lacks its id or shares it with another fails
// the second.
TEST(PropertySheet, NamedControlIdsAreTheDescribedOnesAndEachControlCarriesItsOwn) {
  // The one place the pages' and panels' numbers are spelled out: every other test names them.
  const struct {
    int named, described;
  } ids[] = {
      {controls::kName, 406},
      {controls::kType, 407},
      {controls::kOwnFaces, 405},
      {controls::kOwnVertices, 404},
      {controls::kSubObjects, 403},
      {controls::kSubFaces, 402},
      {controls::kSubVertices, 401},
      {controls::kShading, 110},
      {controls::kColour, 111},
      {controls::kPalette, 109},
      {controls::kPhong, 108},
      {controls::kCullBackFaces, 107},
      {controls::kHideObject, 112},
      {controls::kTransformNormals, 114},
      {controls::kShadeVertices, 106},
      {controls::kNoSorting, 113},
      {controls::kUseBoundingBox, 101},
      {controls::kInitNormals, 105},
      {controls::kInitBoundingBox, 104},
      {controls::kResetTransformations, 102},
      {controls::kMakeTriangles, 103},
      {controls::kTexturemap.combo, 215},
      {controls::kTexturemap.load, 218},
      {controls::kTexturemap.save, 217},
      {controls::kTexturemap.remove, 216},
      {controls::kTexturemap.preview, 206},
      {controls::kTexturemap.label, 203},
      {controls::kLightmap.combo, 214},
      {controls::kLightmap.load, 211},
      {controls::kLightmap.save, 212},
      {controls::kLightmap.remove, 213},
      {controls::kLightmap.preview, 205},
      {controls::kLightmap.label, 202},
      {controls::kBumpmap.combo, 210},
      {controls::kBumpmap.load, 209},
      {controls::kBumpmap.save, 207},
      {controls::kBumpmap.remove, 208},
      {controls::kBumpmap.preview, 204},
      {controls::kBumpmap.label, 201},
      {controls::kLightColour.red, 304},
      {controls::kLightColour.green, 303},
      {controls::kLightColour.blue, 302},
      {controls::kLightColour.choose, 301},
      {controls::kSpecularity, 309},
      {controls::kAmbientColour.red, 307},
      {controls::kAmbientColour.green, 306},
      {controls::kAmbientColour.blue, 305},
      {controls::kAmbientColour.choose, 308},
      {controls::kXDistance, 503},
      {controls::kYDistance, 502},
      {controls::kZoomFactor, 501},
      {controls::kObjectName, 600},
      {controls::kCameraName, 700},
  };
  for (const auto& [named, described] : ids) EXPECT_EQ(named, described);
  // Each row is given as minus, edit, plus. The numbers follow no single step from row to row, so
  // they are listed and not computed.
  const int objectRows[6][3] = {{612, 618, 609}, {611, 617, 608}, {610, 616, 607},
                                {603, 615, 606}, {602, 614, 605}, {601, 613, 604}};
  const int cameraRows[6][3] = {{704, 718, 701}, {705, 717, 702}, {706, 716, 703},
                                {707, 715, 710}, {708, 714, 711}, {709, 713, 712}};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(controls::kObjectRows[r].minus, objectRows[r][0]) << r;
    EXPECT_EQ(controls::kObjectRows[r].edit, objectRows[r][1]) << r;
    EXPECT_EQ(controls::kObjectRows[r].plus, objectRows[r][2]) << r;
    EXPECT_EQ(controls::kCameraRows[r].minus, cameraRows[r][0]) << r;
    EXPECT_EQ(controls::kCameraRows[r].edit, cameraRows[r][1]) << r;
    EXPECT_EQ(controls::kCameraRows[r].plus, cameraRows[r][2]) << r;
  }
  // Every page id is carried by exactly one control of the sheets of a mesh, a light and a
  // camera together.
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // All three sheets are alive at the same time, so that the hits for one id can be added up
  // across them.
  NPropertySheet meshSheet(&*v, &v->Doc(), mesh);
  NPropertySheet lightSheet(&*v, &v->Doc(), w.Light());
  NPropertySheet cameraSheet(&*v, &v->Doc(), w.Camera());
  for (const auto& [named, described] : ids) {
    // These two ids are not on the pages of the property sheet, so a search of the sheets cannot
    // find them.
    if (named == controls::kObjectName || named == controls::kCameraName) continue;
    // A control carries its id as its Qt object name in decimal, so 406 is looked up as "406".
    // findChildren searches recursively and therefore reaches controls nested inside tab pages.
    const QString name = QString::number(named);
    int found = 0;
    for (QWidget* sheet : {&meshSheet, &lightSheet, &cameraSheet})
      found += static_cast<int>(sheet->findChildren<QWidget*>(name).size());
    // The General page is on all three sheets, so its ids 401 to 407 are found three times. The
    // Mesh, Material, Light and Camera pages occur on one of the three sheets each, so their ids
    // are found once. A second control with the same id would raise the sum.
    const bool general = named >= 401 && named <= 407;  // on every sheet
    EXPECT_EQ(found, general ? 3 : 1) << named;
  }
}

// Goes through the menu command and not the constructor, to show that the command picks up the
// document's current object.
TEST(PropertySheet, AttributesOpensTheSheetForTheCurrentObject) {
  Viewer v;
  v->Doc().currentObject = v->Doc().world->Camera();
  std::vector<std::string> seen;
  // The timer has to be queued before the command, because the command does not return until the
  // modal sheet is closed. The callback then runs inside the sheet's own event loop. The captured
  // locals stay valid since this function is still waiting in Command.
  QTimer::singleShot(0, [&] {
    auto* sheet = qobject_cast<NPropertySheet*>(QApplication::activeModalWidget());
    // When some other window or none is modal, the callback leaves `seen` empty and the comparison
    // after the command fails.
    if (!sheet) return;
    seen = PageTitles(*sheet);
    Type(sheet, controls::kName, "through the menu");
    sheet->accept();
  });
  v->Command(kCmdAttributes);
  EXPECT_EQ(seen, (std::vector<std::string>{"General", "Camera"}));
  EXPECT_STREQ(v->Doc().world->Camera()->name, "through the menu");
}

// The tree is a group holding mesh `a`, which itself holds a second mesh. `a` has 6 vertices in 2
// triangles and the inner mesh 3 vertices in 1 triangle. The "own" fields count one object, while
// the "sub" fields count the object together with everything below it.
TEST(PropertySheet, GeneralPageCountsAndName) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NVectorObject* group = new NVectorObject(w.Root(), NVectorObject::kTagContainer);
  w.Root()->AddChild(group);
  group->SetName("group");
  NMeshObject* a =
      AddTriangles(group, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  AddTriangles(a, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  {
    NPropertySheet sheet(&*v, &v->Doc(), a);
    EXPECT_EQ(Text(&sheet, controls::kName), "mesh");
    EXPECT_EQ(Text(&sheet, controls::kOwnFaces), "2");     // own faces
    EXPECT_EQ(Text(&sheet, controls::kOwnVertices), "6");  // own vertices
    // The expected number is taken from the object itself, so this checks that the page shows the
    // result of CountObjects(true), not what that result should be.
    EXPECT_EQ(Text(&sheet, controls::kSubObjects), std::to_string(a->CountObjects(true)));
    // 2 own faces plus 1 in the child make 3, and in the same way 6 plus 3 vertices make 9.
    EXPECT_EQ(Text(&sheet, controls::kSubFaces), "3");
    EXPECT_EQ(Text(&sheet, controls::kSubVertices), "9");
    EXPECT_TRUE(Control<QLineEdit>(&sheet, controls::kSubVertices)->isReadOnly());
    auto* type = Control<QComboBox>(&sheet, controls::kType);
    ASSERT_NE(type, nullptr);
    // The type list exists as a control but has no entries.
    EXPECT_EQ(type->count(), 0);
  }
  {
    NPropertySheet sheet(&*v, &v->Doc(), group);
    // A container has no geometry of its own, yet its subtree still adds up to the 3 faces of the
    // two meshes below it.
    EXPECT_EQ(Text(&sheet, controls::kOwnFaces), "0");
    EXPECT_EQ(Text(&sheet, controls::kSubFaces), "3");
    // Cancel after changing the name leaves it.
    Type(&sheet, controls::kName, "changed");
    // Reject stands for the Cancel button: the typed text is dropped with the sheet and the object
    // is not written.
    sheet.reject();
    EXPECT_STREQ(group->name, "group");
  }
  {
    NPropertySheet sheet(&*v, &v->Doc(), group);
    Type(&sheet, controls::kName, "renamed");
    sheet.accept();
    EXPECT_STREQ(group->name, "renamed");
  }
  {
    // A name keeps 63 bytes and never ends in half a character.
    NPropertySheet sheet(&*v, &v->Doc(), group);
    // The text is 62 + 2 + 3 = 67 bytes in UTF-8. A plain cut after 63 bytes would keep the first
    // byte of the two-byte character and lose the second, so the whole character has to go and 62
    // bytes remain.
    const QString longName =
        QString(62, 'a') + QString::fromUtf8("\xC3\xA9xyz");  // 62 + 2-byte "é"
    Control<QLineEdit>(&sheet, controls::kName)->setText(longName);
    sheet.accept();
    EXPECT_EQ(std::string(group->name), std::string(62, 'a'));
  }
  {
    // A name that is not UTF-8 (a Latin-1 "ü" from an old file) survives an untouched OK.
    group->SetName("W\xFCrfel");
    // The byte FC cannot occur in UTF-8, so it does not survive being decoded into the field and
    // encoded again. The name is kept only if OK leaves an unedited field unwritten.
    NPropertySheet sheet(&*v, &v->Doc(), group);
    sheet.accept();
    EXPECT_STREQ(group->name, "W\xFCrfel");
  }
}

// Checks the list as a whole: its size, the text and tooltip of each entry, the sort order, that
// no mode is missing or doubled, and which entry an imported mesh selects.
TEST(PropertySheet, ShadingListHoldsTheFiftyOneModesSorted) {
  ClassicScope classic(true);  // the described import: faces filled, unlit
  Viewer v;
  // The file name is queued before the command, since the import asks for it while the command
  // runs.
  v.dialogs.files.push_back(WriteFile(v.folder, "one.3ds", Small3ds("imported", 2)));
  v->Command(kCmdObjectImport);
  NMeshObject* mesh = FirstMesh(*v->Doc().world);
  ASSERT_NE(mesh, nullptr);
  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  auto* shading = Control<QComboBox>(&sheet, controls::kShading);
  ASSERT_NE(shading, nullptr);
  ASSERT_EQ(shading->count(), 51);
  std::vector<int> codes;
  for (int i = 0; i < shading->count(); ++i) {
    // The mode number is kept as item data because the list is sorted by text, so an entry's index
    // says nothing about its mode.
    const int code = shading->itemData(i).toInt();
    codes.push_back(code);
    char text[128];
    ASSERT_NE(DescribeMode(code, text), nullptr);
    EXPECT_EQ(shading->itemText(i).toStdString(), text);
    // The Carva entries say what they draw as; the other entries need no help text.
    const bool carva = (raster::FindRenderMode(code)->features & raster::kFeatureCarva) != 0;
    EXPECT_EQ(shading->itemData(i, Qt::ToolTipRole).toString().startsWith("Carva: the engine"),
              carva)
        << text;
    if (i > 0) {
      // Neighbours are compared without regard to case. The result may be 0, so two equal texts
      // next to each other are allowed.
      EXPECT_LE(
          QString::compare(shading->itemText(i - 1), shading->itemText(i), Qt::CaseInsensitive), 0);
    }
  }
  std::sort(codes.begin(), codes.end());
  // With exactly 51 entries, a sorted list in which position n holds n proves that each mode from
  // 0 to 50 is there once: a duplicate would push some other number out of place.
  for (int code = 0; code <= 50; ++code) EXPECT_EQ(codes[code], code);
  // An imported mesh draws its faces filled: mode 5, "Filled ".
  EXPECT_EQ(shading->currentData().toInt(), 5);
  // The trailing space is part of the mode's text and has to be kept in the comparison.
  EXPECT_EQ(shading->currentText(), "Filled ");
  // This tooltip belongs to the combo box as a whole, unlike the ones tested above, which belong
  // to single entries.
  EXPECT_EQ(shading->toolTip(),
            "Carva: the engine has no drawing of its own for Carva. A Carva mode draws as its "
            "other words say: Carva alone as Filled, Carva Lambert / Gouraud / Phong as Filled "
            "Lambert / Gouraud / Phong, and each Transparent form as the matching transparent "
            "filled mode. In classic mode the Carva modes draw nothing.");
}

TEST(PropertySheet, MeshPageShowsTheFirstFaceAndTheFlags) {
  Viewer v;
  NMeshObject* mesh = MixedMesh(v->Doc().world->Root());
  mesh->FirstFace()->phong = 9;
  // Flags are switched on and off explicitly, so the expected check marks do not depend on what
  // MixedMesh sets. Two are on and four are off, which would reveal a box wired to the wrong flag
  // from the other group.
  mesh->ChangeFlags(NVectorObject::kBackCulling | NVectorObject::kVertexBox, true);
  mesh->ChangeFlags(NVectorObject::kHide | NVectorObject::kNoSort |
                        NVectorObject::kTransformNormals | NVectorObject::kVertexShading,
                    false);
  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  // MixedMesh gives its first face mode 6 and its second face mode 13. The page shows the first
  // face's mode.
  EXPECT_EQ(Control<QComboBox>(&sheet, controls::kShading)->currentData().toInt(), 6);
  // 300 is 0x12C and its low byte 0x2C is 44. The page shows less than the face stores, which is
  // why an untouched field must not be written back.
  EXPECT_EQ(Text(&sheet, controls::kColour), "44");  // low 8 bits of 300
  auto* phong = Control<QSlider>(&sheet, controls::kPhong);
  ASSERT_NE(phong, nullptr);
  EXPECT_EQ(phong->minimum(), 1);
  EXPECT_EQ(phong->maximum(), 16);
  EXPECT_EQ(phong->value(), 9);
  const std::pair<int, bool> boxes[] = {
      {controls::kCullBackFaces, true},     {controls::kUseBoundingBox, true},
      {controls::kHideObject, false},       {controls::kNoSorting, false},
      {controls::kTransformNormals, false}, {controls::kShadeVertices, false}};
  for (const auto& [id, checked] : boxes) {
    auto* box = Control<QCheckBox>(&sheet, id);
    ASSERT_NE(box, nullptr) << id;
    EXPECT_EQ(box->isChecked(), checked) << id;
  }
}

TEST(PropertySheet, MeshPageOkWritesColourFlagsAndMode) {
  Viewer v;
  NMeshObject* mesh = MixedMesh(v->Doc().world->Root());
  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  // The field shows 8 bits but accepts more: a typed 300 is stored whole, as it fits into the 14
  // bits of the colour field.
  Type(&sheet, controls::kColour, "300");
  Control<QCheckBox>(&sheet, controls::kHideObject)->setChecked(true);      // hide
  Control<QCheckBox>(&sheet, controls::kCullBackFaces)->setChecked(false);  // no culling
  auto* shading = Control<QComboBox>(&sheet, controls::kShading);
  // The entry is looked up by its mode number, because its index depends on the alphabetical order
  // of the texts.
  shading->setCurrentIndex(shading->findData(13));
  Control<QSlider>(&sheet, controls::kPhong)->setValue(3);
  sheet.accept();
  NFace* first = mesh->FirstFace();
  NFace* second = NextFace(first);
  // Every face's 14-bit field is 300; each keeps its own wrap bits.
  EXPECT_EQ(first->colourWord, 0x4000 | 300);
  // Only the lower 14 bits are replaced. The second face had 0x8000 | 7 and ends as 0x8000 | 300,
  // so its wrap bits differ from the first face's 0x4000 both before and after.
  EXPECT_EQ(second->colourWord, 0x8000 | 300);
  EXPECT_EQ(first->mode, 13);
  EXPECT_EQ(second->mode, 13);
  EXPECT_TRUE(mesh->TestFlags(NVectorObject::kHide));
  EXPECT_FALSE(mesh->TestFlags(NVectorObject::kBackCulling));
  // The slider was moved to 3 above, so this would fail if OK wrote it to the face.
  EXPECT_NE(first->phong, 3);  // the trackbar is shown only
  v->Tick();
}

// Runs four sheets on the same mesh, one after the other. Each block starts from the state the
// previous one left, so their order matters.
TEST(PropertySheet, MeshPageOkWithoutChangesKeepsEveryFace) {
  // The page shows the first face only, and its colour only in 8 bits: an untouched page must
  // not give every face the first face's mode or cut texture numbers above 255.
  Viewer v;
  NMeshObject* mesh = MixedMesh(v->Doc().world->Root());
  {
    NPropertySheet sheet(&*v, &v->Doc(), mesh);
    sheet.accept();
  }
  // The two faces differ in mode (6 and 13) and in colour (300 and 7). Writing the shown values
  // back would make both modes 6 and both colours 44, so any unwanted write shows in one of these
  // four checks.
  EXPECT_EQ(mesh->FirstFace()->mode, 6);
  EXPECT_EQ(NextFace(mesh->FirstFace())->mode, 13);
  EXPECT_EQ(mesh->FirstFace()->colourWord, 0x4000 | 300);
  EXPECT_EQ(NextFace(mesh->FirstFace())->colourWord, 0x8000 | 7);
  {
    // A face mode outside the catalogue selects no entry; OK then keeps the modes too.
    mesh->FirstFace()->mode = 60;
    NPropertySheet sheet(&*v, &v->Doc(), mesh);
    // The catalogue covers modes 0 to 50. For 60 no entry matches, and the combo box reports index
    // -1.
    EXPECT_EQ(Control<QComboBox>(&sheet, controls::kShading)->currentIndex(), -1);
    sheet.accept();
    EXPECT_EQ(mesh->FirstFace()->mode, 60);
    EXPECT_EQ(NextFace(mesh->FirstFace())->mode, 13);
  }
  {
    // Choosing the shown entry and typing the shown colour are choices: they apply to all.
    mesh->FirstFace()->mode = 6;
    NPropertySheet sheet(&*v, &v->Doc(), mesh);
    auto* shading = Control<QComboBox>(&sheet, controls::kShading);
    // Down and then Up ends on the entry it started from, so a comparison of the selection before
    // and after would see no change. The check on the mode below confirms that the round trip
    // really came back to 6.
    QTest::keyClick(shading, Qt::Key_Down);
    QTest::keyClick(shading, Qt::Key_Up);
    EXPECT_EQ(shading->currentData().toInt(), 6);
    Type(&sheet, controls::kColour, "44");
    sheet.accept();
    EXPECT_EQ(NextFace(mesh->FirstFace())->mode, 6);
    // Until now the face still held 300. The typed 44 equals the shown text, yet it is stored and
    // the upper part of the old number is gone.
    EXPECT_EQ(mesh->FirstFace()->colourWord, 0x4000 | 44);
  }
  {
    // Not a number: colour 0.
    NPropertySheet sheet(&*v, &v->Doc(), mesh);
    Type(&sheet, controls::kColour, "red");
    sheet.accept();
    // Text without a leading number reads as 0, which leaves just the second face's wrap bits in
    // the word.
    EXPECT_EQ(NextFace(mesh->FirstFace())->colourWord, 0x8000);
  }
}

// The mesh is put together by hand, in an order that matters: vertices first, then the face array
// and its indices, then the conversion to direct references, and last the document's selections.
TEST(PropertySheet, MeshButtonsActAtOnceEvenOnCancel) {
  Viewer v;
  // One quad, so that "Make triangles" has work to do.
  auto* mesh = new NMeshObject(v->Doc().world->Root(), NVectorObject::kTagMesh);
  v->Doc().world->Root()->AddChild(mesh);
  NVertexArray* va = mesh->SetVertexCount(4);
  const NVector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) va->Vertices()[i].position = corners[i];
  mesh->ReleaseFaces();
  // The size of a face record depends on its vertex count, so it is computed for 4 corners here
  // and stored again in the face's own `size` below.
  mesh->faceArray = NewFaceArray(1, FaceRecordSize(4));
  NFace* quad = mesh->faceArray->First();
  quad->size = static_cast<uint16_t>(FaceRecordSize(4));
  quad->vertexCount = 4;
  quad->mode = 5;
  for (uint32_t k = 0; k < 4; ++k) quad->vertices[k].index = k;
  // The corners were written as vertex indices, so both the vertices and the indices have to be in
  // place before this conversion. Its result 1 is asserted because the buttons work on the
  // converted mesh.
  ASSERT_EQ(mesh->ToDirectReferences(), 1);
  v->Doc().ValidateSelections();

  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  Control<QPushButton>(&sheet, controls::kMakeTriangles)->click();
  // The quad has become two triangles as soon as the button is clicked, with the sheet still open.
  EXPECT_EQ(mesh->OwnFaceCount(), 2u);
  Control<QPushButton>(&sheet, controls::kInitNormals)->click();
  // The quad lies in the plane z = 0, so its normal has only a z part. The value is negative
  // although the corners run counter-clockwise when seen from positive z.
  EXPECT_EQ(mesh->FirstFace()->normalZ, -16384);
  Control<QPushButton>(&sheet, controls::kInitBoundingBox)->click();
  // 1 is the largest x and y among the four corners.
  EXPECT_DOUBLE_EQ(mesh->vertexBox[3], 1.0);
  for (int inert : {controls::kResetTransformations, controls::kPalette})
    Control<QPushButton>(&sheet, inert)->click();
  sheet.reject();
  // Cancel does not bring the quad back: what the buttons did stays done.
  EXPECT_EQ(mesh->OwnFaceCount(), 2u);
  v->Tick();
}

// The textures are added in the order zebra, Apple, mango but listed as Apple, mango, zebra, so
// list position and slot differ and mixing them up would be noticed.
TEST(PropertySheet, MaterialPageListsTexturesByNameWithTheirSlots) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  const int zebra = AddTexture(w, "zebra");
  const int apple = AddTexture(w, "Apple");
  const int mango = AddTexture(w, "mango", 16);
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 13, 0);
  // Both wrap bits are set on purpose. The page has to mask them off, since the word as a whole is
  // far above any slot number and would match no texture.
  mesh->FirstFace()->colourWord = static_cast<uint16_t>(0xC000 | mango);
  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  auto* textures = Control<QComboBox>(&sheet, controls::kTexturemap.combo);
  ASSERT_NE(textures, nullptr);
  EXPECT_EQ(ComboTexts(textures), (std::vector<std::string>{"Apple", "mango", "zebra"}));
  EXPECT_EQ(textures->itemData(0).toInt(), apple);
  EXPECT_EQ(textures->itemData(2).toInt(), zebra);
  // The entry of the first face's texture number is selected and shown.
  EXPECT_EQ(textures->currentText(), "mango");
  EXPECT_EQ(Control<QLabel>(&sheet, controls::kTexturemap.label)->text(), "Dimension: 16x16x8bpp");
  for (int empty : {controls::kLightmap.combo, controls::kBumpmap.combo})
    EXPECT_EQ(Control<QComboBox>(&sheet, empty)->count(), 0);
  // Other groups' labels read as in the template.
  EXPECT_EQ(Control<QLabel>(&sheet, controls::kLightmap.label)->text(), "Bitmap 256x256x8bpp");
  // Changing the selection is enough to refresh the label; neither OK nor a button is needed.
  textures->setCurrentIndex(0);
  EXPECT_EQ(Control<QLabel>(&sheet, controls::kTexturemap.label)->text(),
            "Dimension: 256x256x8bpp");
}

TEST(PropertySheet, MaterialPageWithoutAMatchingTextureShowsAnEmptyBitmap) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  AddTexture(w, "only");
  // The face asks for texture 77 while the list holds a single bitmap. The page must not fall back
  // to the one entry it has: nothing is selected, the label says so and the preview stays without
  // a picture.
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 13, 77);
  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  EXPECT_EQ(Control<QComboBox>(&sheet, controls::kTexturemap.combo)->currentIndex(), -1);
  EXPECT_EQ(Control<QLabel>(&sheet, controls::kTexturemap.label)->text(), "Empty bitmap");
  EXPECT_TRUE(Control<QLabel>(&sheet, controls::kTexturemap.preview)->pixmap().isNull());
}

TEST(PropertySheet, LoadingAPcxAddsItAndPreviewsItWithItsOwnPalette) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  // This bitmap takes the first free slot, so the loaded one gets a later slot, which cannot be 0.
  // The face's colour word is 0, and a load that wrongly wrote its slot there would be visible at
  // the end of the test.
  AddTexture(w, "zzz last");
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 13, 0);
  const std::string path = WriteFile(v.folder, "green.pcx", SolidPcx(8, 4, 9, 0, 255, 0));
  v.dialogs.files.push_back(path);
  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  Control<QPushButton>(&sheet, controls::kTexturemap.load)->click();
  ASSERT_FALSE(v.dialogs.fileRequests.empty());
  const auto& request = v.dialogs.fileRequests.back();
  EXPECT_EQ(request.title, "Import Texture");
  EXPECT_EQ(request.initialName, "");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].text, "PCX 256-colour files (*.PCX)");
  EXPECT_EQ(request.filters[0].pattern, "*.PCX");
  EXPECT_EQ(request.filters[1].text, "All files (*.*)");

  auto* textures = Control<QComboBox>(&sheet, controls::kTexturemap.combo);
  ASSERT_EQ(textures->count(), 2);
  // The new entry is selected by the load itself, so the current item data gives its slot.
  const int slot = textures->currentData().toInt();
  const NBitmap* loaded = w.textureMaps.Get(static_cast<uint32_t>(slot));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(textures->currentText().toStdString(), loaded->name);
  EXPECT_EQ(loaded->tag, MakeFourCC("BMP "));
  EXPECT_EQ(Control<QLabel>(&sheet, controls::kTexturemap.label)->text(), "Dimension: 8x4x8bpp");
  // The world palette is grey ramps: a green preview can only come from the file's palette.
  const QImage preview = Control<QLabel>(&sheet, controls::kTexturemap.preview)->pixmap().toImage();
  ASSERT_EQ(preview.size(), QSize(8, 4));
  // The colour is tested with a small margin on each channel, which allows for slight changes on
  // the way through the pixmap.
  const QColor c = preview.pixelColor(3, 2);
  EXPECT_LT(c.red(), 8);
  EXPECT_GT(c.green(), 240);
  EXPECT_LT(c.blue(), 8);
  // Nothing reached the faces, and Cancel keeps the loaded texture (buttons act at once).
  sheet.reject();
  EXPECT_EQ(mesh->FirstFace()->colourWord, 0);
  EXPECT_NE(w.textureMaps.Get(static_cast<uint32_t>(slot)), nullptr);
}

// The file has just three bytes, too few for a picture. The load still creates a bitmap and an
// entry for it, with all dimensions 0, and the preview has to cope with that by showing nothing.
TEST(PropertySheet, AnUnreadableTextureStillTakesASlot) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  v.dialogs.files.push_back(WriteFile(v.folder, "broken.pcx", {1, 2, 3}));
  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  Control<QPushButton>(&sheet, controls::kTexturemap.load)->click();
  auto* textures = Control<QComboBox>(&sheet, controls::kTexturemap.combo);
  ASSERT_EQ(textures->count(), 1);
  EXPECT_NE(w.textureMaps.Get(static_cast<uint32_t>(textures->currentData().toInt())), nullptr);
  EXPECT_EQ(Control<QLabel>(&sheet, controls::kTexturemap.label)->text(), "Dimension: 0x0x0bpp");
  EXPECT_TRUE(Control<QLabel>(&sheet, controls::kTexturemap.preview)->pixmap().isNull());
  // A cancelled dialog adds nothing.
  Control<QPushButton>(&sheet, controls::kTexturemap.load)->click();
  // The only queued file name was used up by the first click, so the scripted dialog answers the
  // second one as cancelled.
  EXPECT_EQ(textures->count(), 1);
  v->Tick();
}

TEST(PropertySheet, DeletingATextureFreesOnlyItsSlot) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  const int b = AddTexture(w, "b");
  // "b" is added before "a", so "b" has the earlier slot but the second list position. Deleting by
  // list position instead of by slot would remove "a".
  const int a = AddTexture(w, "a");
  const int c = AddTexture(w, "c");
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 13, b);
  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  auto* textures = Control<QComboBox>(&sheet, controls::kTexturemap.combo);
  ASSERT_EQ(textures->currentText(), "b");  // second in the sorted list, first slot
  Control<QPushButton>(&sheet, controls::kTexturemap.remove)->click();
  EXPECT_EQ(ComboTexts(textures), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(w.textureMaps.Get(static_cast<uint32_t>(b)), nullptr);
  EXPECT_NE(w.textureMaps.Get(static_cast<uint32_t>(a)), nullptr);
  EXPECT_NE(w.textureMaps.Get(static_cast<uint32_t>(c)), nullptr);
  // After the deletion no neighbouring entry is selected in place of "b", which is why the next
  // click on Delete finds nothing to remove.
  EXPECT_EQ(Control<QLabel>(&sheet, controls::kTexturemap.label)->text(), "Empty bitmap");
  // Delete with nothing selected does nothing; the face's texture number names a free slot,
  // which the engine draws as nothing.
  Control<QPushButton>(&sheet, controls::kTexturemap.remove)->click();
  EXPECT_EQ(textures->count(), 2);
  v->Tick();
  // The freed slot is the first free one again.
  v.dialogs.files.push_back(WriteFile(v.folder, "again.pcx", SolidPcx(2, 2, 1, 10, 20, 30)));
  Control<QPushButton>(&sheet, controls::kTexturemap.load)->click();
  EXPECT_EQ(textures->currentData().toInt(), b);
}

TEST(PropertySheet, AFullTextureListRefusesTheLoad) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  // Fills every slot. The names are all the same, since duplicates are allowed, and the bitmaps
  // are 1x1 to keep 2048 of them small.
  for (uint32_t i = 0; i < NVectorWorld::BitmapList::kSlots; ++i) AddTexture(w, "t", 1);
  NMeshObject* mesh = AddTriangles(w.Root(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  NPropertySheet sheet(&*v, &v->Doc(), mesh);
  auto* textures = Control<QComboBox>(&sheet, controls::kTexturemap.combo);
  ASSERT_EQ(textures->count(), 2048);
  v.dialogs.files.push_back(WriteFile(v.folder, "more.pcx", SolidPcx(2, 2, 1, 10, 20, 30)));
  Control<QPushButton>(&sheet, controls::kTexturemap.load)->click();
  EXPECT_EQ(textures->count(), 2048);
  // The refusal is reported through one message, and the count is asserted before the first
  // message is read.
  ASSERT_EQ(v.dialogs.messages.size(), 1u);
  EXPECT_EQ(v.dialogs.messages[0].title, kErrorTitle);
}

// Sets known values, edits some fields with unusual text, leaves others alone and then checks both
// groups after OK. The untouched blue of the light and red of the ambient light have to keep 30
// and 20.
TEST(PropertySheet, LightPageShowsAndStoresLowEightBits) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NLightObject* light = w.Light();
  light->SetColour(NLightColour{10, 20, 30, 0});
  light->SetSpecularity(40);
  NPropertySheet sheet(&*v, &v->Doc(), light);
  EXPECT_EQ(Text(&sheet, controls::kLightColour.red), "10");
  EXPECT_EQ(Text(&sheet, controls::kLightColour.green), "20");
  EXPECT_EQ(Text(&sheet, controls::kLightColour.blue), "30");
  EXPECT_EQ(Text(&sheet, controls::kAmbientColour.red),
            "20");  // the default ambient light: 20, 20, 20
  auto* specularity = Control<QSlider>(&sheet, controls::kSpecularity);
  ASSERT_NE(specularity, nullptr);
  EXPECT_EQ(specularity->minimum(), 1);
  EXPECT_EQ(specularity->maximum(), 255);
  EXPECT_EQ(specularity->tickInterval(), 16);
  EXPECT_EQ(specularity->value(), 40);
  Type(&sheet, controls::kLightColour.red, "300");
  Type(&sheet, controls::kLightColour.green, "-1");
  Type(&sheet, controls::kAmbientColour.blue, "7x");
  specularity->setValue(200);
  sheet.accept();
  // The typed number is cut to its low byte: 300 - 256 = 44, and -1 becomes 255. For "7x" below,
  // reading stops at the first character that is no digit and gives 7.
  EXPECT_EQ(light->Colour().red, 44);
  EXPECT_EQ(light->Colour().green, 255);
  EXPECT_EQ(light->Colour().blue, 30);
  // Here the slider is stored on OK, unlike the phong slider of the Mesh page.
  EXPECT_EQ(light->Specularity(), 200);
  EXPECT_EQ(w.Ambient()->Colour().blue, 7);
  EXPECT_EQ(w.Ambient()->Colour().red, 20);
}

TEST(PropertySheet, LightPageCancelAndUntouchedValues) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NLightObject* light = w.Light();
  light->SetColour(NLightColour{10, 20, 30, 0});
  // The slider ends at 255 and cannot show 1000. Were OK to write the slider's position without an
  // edit, the light would drop to 255 or less.
  light->SetSpecularity(1000);  // beyond the trackbar
  {
    NPropertySheet sheet(&*v, &v->Doc(), light);
    Type(&sheet, controls::kLightColour.red, "99");
    sheet.reject();
    EXPECT_EQ(light->Colour().red, 10);
  }
  {
    NPropertySheet sheet(&*v, &v->Doc(), light);
    sheet.accept();
    EXPECT_EQ(light->Specularity(), 1000);
    EXPECT_EQ(light->Colour().red, 10);
  }
  {
    // The ambient light's own sheet shows it in both groups; an edit in one is not undone by
    // the other's untouched fields.
    NPropertySheet sheet(&*v, &v->Doc(), w.Ambient());
    Type(&sheet, controls::kLightColour.red, "99");
    sheet.accept();
    // Both groups refer to the same light here. If each wrote all its fields, the ambient group
    // would put the old red of 20 back over the 99.
    EXPECT_EQ(w.Ambient()->Colour().red, 99);
  }
}

TEST(PropertySheet, ChooseStartsFromTheStoredColourAndFillsTheFields) {
  Viewer v;
  NVectorWorld& w = *v->Doc().world;
  NLightObject* light = w.Light();
  light->SetColour(NLightColour{0x11, 0x22, 0x33, 0});
  NPropertySheet sheet(&*v, &v->Doc(), light);
  Type(&sheet, controls::kLightColour.red, "200");  // the chooser ignores the fields' text
  // Colours are packed with red in the lowest byte: 0x00C08040 is red 0x40 = 64, green 0x80 = 128
  // and blue 0xC0 = 192. Reading it the other way round would swap red and blue in the checks
  // below.
  v.dialogs.colours.push_back(0x00C08040);
  Control<QPushButton>(&sheet, controls::kLightColour.choose)->click();
  ASSERT_EQ(v.dialogs.colourStarts.size(), 1u);
  // The start colour holds the stored red 0x11 and not the 200 typed into the field.
  EXPECT_EQ(v.dialogs.colourStarts[0], 0x00332211u);
  EXPECT_EQ(Text(&sheet, controls::kLightColour.red), "64");
  EXPECT_EQ(Text(&sheet, controls::kLightColour.green), "128");
  EXPECT_EQ(Text(&sheet, controls::kLightColour.blue), "192");
  // Cancelled chooser: the fields stay. The ambient chooser starts from the ambient colour.
  Control<QPushButton>(&sheet, controls::kAmbientColour.choose)->click();
  ASSERT_EQ(v.dialogs.colourStarts.size(), 2u);
  // 0x14 is 20, the default ambient value in all three channels. No further colour is queued, so
  // this chooser counts as cancelled.
  EXPECT_EQ(v.dialogs.colourStarts[1], 0x00141414u);
  EXPECT_EQ(Text(&sheet, controls::kAmbientColour.red), "20");
  EXPECT_EQ(light->Colour().red, 0x11) << "nothing is stored before OK";
  sheet.accept();
  // OK stores what the chooser put into the fields, so the 200 typed before it is lost.
  EXPECT_EQ(light->Colour().red, 64);
  EXPECT_EQ(light->Colour().blue, 192);
}

TEST(PropertySheet, LightPageInAWorldWithoutAmbientLight) {
  Viewer v;
  // A world file whose ambient light is no ambient light any more.
  v->Doc().world->Ambient()->tag = NVectorObject::kTagLight;
  // The changed tag reaches the new world by way of the file: it is saved with the light and, when
  // the file is opened again, no object qualifies as the ambient light.
  ASSERT_EQ(v->Doc().world->Save(v.folder.Path("no-ambient.nve").c_str()), 1);
  v.dialogs.files.push_back(v.folder.Path("no-ambient.nve"));
  v->Command(kCmdOpen);
  // The reference is taken after the open command, because opening a file gives the document a new
  // world.
  NVectorWorld& w = *v->Doc().world;
  ASSERT_TRUE(v.dialogs.messages.empty());
  ASSERT_EQ(w.Ambient(), nullptr);
  NLightObject* light = w.Light();
  ASSERT_NE(light, nullptr);
  NPropertySheet sheet(&*v, &v->Doc(), light);
  auto* red = Control<QLineEdit>(&sheet, controls::kAmbientColour.red);
  ASSERT_NE(red, nullptr);
  // The ambient fields are still built, but empty and disabled, so nothing can be typed for a
  // light that is not there.
  EXPECT_FALSE(red->isEnabled());
  EXPECT_EQ(red->text(), "");
  Control<QPushButton>(&sheet, controls::kAmbientColour.choose)->click();
  // No start colour was recorded, which means the click did not open a chooser at all.
  EXPECT_TRUE(v.dialogs.colourStarts.empty());
  // The group of the light itself has to go on working, and OK must not touch the missing ambient
  // light.
  Type(&sheet, controls::kLightColour.red, "5");
  sheet.accept();
  EXPECT_EQ(light->Colour().red, 5);
  v->Tick();
}

TEST(PropertySheet, CameraPageKeepsUntouchedValuesAndReadsTypedOnes) {
  Viewer v;
  NCameraObject* camera = v->Doc().world->Camera();
  camera->SetDistance(123.456, 78.9);
  camera->SetZoom(1.005);
  {
    NPropertySheet sheet(&*v, &v->Doc(), camera);
    EXPECT_EQ(Text(&sheet, controls::kXDistance), "123.46");
    EXPECT_EQ(Text(&sheet, controls::kYDistance), "78.90");
    // 1.005 has no exact binary form and is stored slightly below that value, so two decimals give
    // 1.00 and not 1.01.
    EXPECT_EQ(Text(&sheet, controls::kZoomFactor), "1.00");
    sheet.accept();
    // The fields hold rounded text. Writing 123.46 or 1.00 back would lose digits each time the
    // sheet is confirmed, so untouched fields must leave the camera's own values alone.
    EXPECT_DOUBLE_EQ(camera->Distance().x, 123.456);
    EXPECT_DOUBLE_EQ(camera->Distance().y, 78.9);
    EXPECT_DOUBLE_EQ(camera->Zoom(), 1.005);
  }
  {
    NPropertySheet sheet(&*v, &v->Doc(), camera);
    // A number is read up to the first character that does not belong to it, so the unit is
    // ignored. The word "none" below has no number in front and gives 0.
    Type(&sheet, controls::kYDistance, "200.5mm");
    Type(&sheet, controls::kZoomFactor, "none");
    sheet.accept();
    // The two distances are stored together, but only y was typed; x must keep all its decimals.
    EXPECT_DOUBLE_EQ(camera->Distance().x, 123.456);
    EXPECT_DOUBLE_EQ(camera->Distance().y, 200.5);
    EXPECT_DOUBLE_EQ(camera->Zoom(), 0.0);
  }
  {
    NPropertySheet sheet(&*v, &v->Doc(), camera);
    Type(&sheet, controls::kXDistance, "1");
    sheet.reject();
    EXPECT_DOUBLE_EQ(camera->Distance().x, 123.456);
  }
}

// Uses the real Qt dialogs instead of the scripted ones. Each chooser is operated by a timer
// callback that is queued first and runs inside the chooser's event loop, as ChooseColour does not
// return before the chooser is closed.
TEST(PropertySheet, TheColourChooserStartsAtTheColourAndKeepsItsCustomColours) {
  NQtViewerDialogs dialogs;
  QColor started;
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!chooser) return;
    started = chooser->currentColor();
    // The custom colours are static in QColorDialog and shared by its instances, which is how the
    // second chooser can still find this one.
    QColorDialog::setCustomColor(5, QColor(1, 2, 3));  // the user keeps a colour
    chooser->setCurrentColor(QColor(0x40, 0x80, 0xC0));
    chooser->accept();
  });
  uint32_t chosen = 0;
  ASSERT_TRUE(dialogs.ChooseColour(nullptr, 0x00332211, &chosen));
  // The packed start value 0x00332211 has to arrive as red 0x11, green 0x22 and blue 0x33; the
  // result is packed the same way round.
  EXPECT_EQ(started, QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(chosen, 0x00C08040u);
  // A second chooser, cancelled, still offers the kept colour.
  QColor kept;
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!chooser) return;
    kept = QColorDialog::customColor(5);
    chooser->reject();
  });
  EXPECT_FALSE(dialogs.ChooseColour(nullptr, 0, &chosen));
  EXPECT_EQ(kept, QColor(1, 2, 3));
  // A cancelled chooser returns false and leaves the output alone, so it still holds the first
  // choice and not the start colour 0.
  EXPECT_EQ(chosen, 0x00C08040u);
}
