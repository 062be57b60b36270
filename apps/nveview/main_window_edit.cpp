// The Object and Colour menus' commands: new objects, Delete, Object Import, Object Info and
// the palette files.
#include "main_window.h"

#include <cstdio>

#include "file_reason.h"
#include "imaging/frame.h"
#include "core/classic_mode.h"
#include "import3ds/import3ds.h"
#include "import_merge.h"
#include "object_kind.h"
#include "raster/raster_engine16.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

using namespace viewer;

namespace {
// True when object lies in the subtree that starts at top (top included).
bool InSubtree(const NKnot<NObject>* object, const NKnot<NObject>* top) {
  for (; object; object = object->parent)
    if (object == top) return true;
  return false;
}
}  // namespace

void NViewerWindow::NewObjectCommand(bool camera) {
  Knot* parent = doc_.currentObject;
  if (!parent) return;
  doc_.BeginEdit(camera ? "New Camera" : "New Light");
  Knot* object = camera ? static_cast<Knot*>(new NCameraObject(parent, NVectorObject::kTagCamera))
                        : static_cast<Knot*>(new NLightObject(parent, NVectorObject::kTagLight));
  parent->AddChild(object);
  doc_.ValidateSelections();
  doc_.EndEdit();
}

void NViewerWindow::DeleteCommand() {
  NVectorWorld* world = doc_.world;
  NRasterEngine16* engine = doc_.Engine();
  Knot* victim = doc_.currentObject;
  if (!victim || victim == world->Root() || !world->Contains(victim)) return;
  // The world's camera, light and ambient light must survive the deletion: move each one
  // that is inside the subtree to the first fitting object outside it, or refuse.
  auto firstOutside = [&](bool (*fits)(Knot*)) -> Knot* {
    for (Knot* k = world->tree.first; k; k = world->tree.Next(k))
      if (!InSubtree(k, victim) && fits(k)) return k;
    return nullptr;
  };
  Knot* camera =
      world->Camera() && InSubtree(world->Camera(), victim) ? firstOutside(FitsCamera) : nullptr;
  Knot* light =
      world->Light() && InSubtree(world->Light(), victim) ? firstOutside(FitsLight) : nullptr;
  Knot* ambient =
      world->Ambient() && InSubtree(world->Ambient(), victim) ? firstOutside(FitsAmbient) : nullptr;
  if ((world->Camera() && InSubtree(world->Camera(), victim) && !camera) ||
      (world->Light() && InSubtree(world->Light(), victim) && !light) ||
      (world->Ambient() && InSubtree(world->Ambient(), victim) && !ambient)) {
    ShowError(dialogs_, this,
              "The object cannot be deleted: it holds the world's only camera, light source or "
              "ambient light.");
    return;
  }
  doc_.BeginEdit("Delete");
  if (camera) world->SelectCamera(camera);
  if (light) world->SelectLight(light);
  if (ambient) world->SelectAmbient(ambient);
  // The viewer hands the engine only the world's light objects, so its slots hold those.
  const auto* slotLight = static_cast<const NLightObject*>(engine->lights[0]);
  const auto* slotAmbient =
      static_cast<const NLightObject*>(engine->lights[NRasterEngine::kAmbientSlot]);
  const bool engineLight = slotLight && InSubtree(slotLight, victim);
  const bool engineAmbient = slotAmbient && InSubtree(slotAmbient, victim);
  world->tree.Delete(victim);
  // The engine keeps the lights it was given; give it the world's where its own are gone.
  if (engineLight) engine->SetLight(world->Light(), 0);
  if (engineAmbient) engine->SetAmbient(world->Ambient());
  doc_.ValidateSelections();
  doc_.EndEdit();
}

void NViewerWindow::ObjectImportCommand() {
  std::string name;
  if (!OpenFileDialog(dialogs_, this, "Import Objects", ThreeDsFilters(), name)) return;
  if (const std::string why = FileReason(name); !why.empty()) {
    ShowError(dialogs_, this, "3DS-Import failed." + Reason(name, why));
    return;
  }
  NVectorWorld* world = doc_.world;
  NVectorObject* sub = nullptr;
  NImportMerge merged;
  // The step begins before the import: the full one adds to the palette and the textures.
  doc_.BeginEdit("Import Objects");
  if (IsClassicMode()) {
    NImport3DSState state;
    sub = Import3DS(state, name.c_str(), 0);
  } else {
    // The full import, its colours and textures mapped into this world's palette.
    merged = ImportIntoWorld(*world, name.c_str(), ImportOptions());
    sub = merged.subtree;
  }
  if (!sub || !sub->firstChild) {
    // Nothing to add: a container without a mesh, light or camera would only clutter the tree.
    delete sub;
    doc_.EndEdit();
    ShowError(dialogs_, this,
              "3DS-Import failed." + Reason(name, sub ? "the file holds no mesh, light or camera"
                                                      : "the file cannot be read"));
    return;
  }
  if (!doc_.currentObject || !world->Contains(doc_.currentObject))
    doc_.currentObject = world->Root();
  doc_.currentObject->AddChild(sub);
  doc_.ValidateSelections();
  doc_.EndEdit();
  if (merged.paletteChanged) {
    // Entries that nothing showed now hold the model's colours: the engine's tables and the
    // frame's colours follow, as Update Tables would make them.
    Engine()->SetPalette(world->palette);
    doc_.System().UpdateTables();
    if (frame_) frame_->SetColours(&world->palette, 0, 256);
    doc_.PictureChanged();
  }
  NoteImport(name, merged.messages);
}

void NViewerWindow::ObjectInfoCommand() {
  Knot* object = doc_.currentObject;
  if (!object) return;
  char className[NObject::kClassNameSize] = {};
  char options[NObject::kOptionStringSize] = {};
  object->ClassName(className);
  object->OptionString(options);
  NVectorObject* vector = AsVectorObject(object);
  const int objects = vector ? vector->CountObjects(true) : 1;
  char text[1024];
  std::snprintf(
      text, sizeof text,
      "Object Name\t:%s\nObject Class\t:%s\nObject Type\t:%s\nObject Flags\t:%s\n\nNumber of "
      "Faces\t:%d\nNumber of Vertices\t:%d\n\nNumber of Objects\t:%d\nNumber of Faces\t:%d\nNumber "
      "of Vertices\t:%d\n",
      object->name, className, className, options,
      static_cast<int>(NMeshObject::FaceCount(object, false)),
      static_cast<int>(NMeshObject::VertexCount(object, false)), objects,
      static_cast<int>(NMeshObject::FaceCount(object, true)),
      static_cast<int>(NMeshObject::VertexCount(object, true)));
  std::string info = text;
  // What imports could not use (missing texture maps, ...), below the object's figures.
  if (!doc_.importNotes.empty()) {
    info += "\nImport notes:\n";
    for (const std::string& note : doc_.importNotes) info += note + "\n";
  }
  Information("Object Info", info);
}

void NViewerWindow::PaletteLoadCommand() {
  std::string name;
  if (!OpenFileDialog(dialogs_, this, "Import Palette", PaletteFilters(), name)) return;
  // Read into a copy: a file that fails half way must not leave the world's palette mixed.
  NVectorWorld* world = doc_.world;
  NPalette loaded;
  loaded.Assign(world->palette);
  std::string why = FileReason(name);
  if (why.empty() && !loaded.LoadPal(name.c_str())) why = loaded.LoadError();
  if (!why.empty()) {
    ShowError(dialogs_, this, "Error while reading PAL file" + Reason(name, why));
    return;
  }
  doc_.BeginEdit("Load Palette");
  for (int i = 0; i < NPalette::kEntries; ++i) world->palette.SetColour(i, loaded.GetColour(i));
  doc_.EndEdit();
  // The engine's colour tables keep the old palette until Update Tables.
  if (frame_) frame_->SetColours(&world->palette, 0, 256);
  doc_.PictureChanged();
}

void NViewerWindow::PaletteSaveCommand() {
  std::string name;
  if (!SaveFileDialog(dialogs_, this, "Export Palette", PaletteFilters(), name)) return;
  if (!doc_.world->palette.SavePal(name.c_str()))
    ShowError(dialogs_, this,
              "Error while writing PAL file" + Reason(name, "the file cannot be written"));
}
