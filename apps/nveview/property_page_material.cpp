// "Material": the world's texture list (group "Texturemap": drop-down 215 sorted by name with
// the slot as item data, "Load..." 218, "Save..." 217, "Delete" 216, preview 206, label 203).
// "Save..." and the "Lightmap" and "Bumpmap" groups do nothing; their drop-downs stay empty.
// Nothing here changes faces: a face reaches a texture through its texture number.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "control_ids.h"
#include "viewer_document.h"
#include "property_sheet.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"
#include "viewer_dialogs.h"

namespace {

struct GroupIds : viewer::controls::MapGroup {
  const char* title;
};
// The constructor connects buttons only for index 0, so the texture group must stay first.
constexpr GroupIds kGroups[3] = {
    {viewer::controls::kTexturemap, "Texturemap"},
    {viewer::controls::kLightmap, "Lightmap"},
    {viewer::controls::kBumpmap, "Bumpmap"},
};

// Ignores case, so "brick" and "Brick" count as equal and neither comes before the other.
bool NameBefore(const QString& a, const QString& b) {
  return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// The device bitmap of a bitmap as an image (its own palette made the colours).
QImage ToImage(const NPlatformBitmap& device) {
  QImage::Format format = device.depth == 16   ? QImage::Format_RGB16
                          : device.depth == 15 ? QImage::Format_RGB555
                                               : QImage::Format_RGB32;
  // This image only borrows the device bitmap's memory, so it must not outlive the bitmap.
  QImage image(device.bits.get(), device.width, device.height, device.pitch, format);
  // For 16 and 15 bits this makes new pixels. For 32 bits the format is unchanged and the data
  // still shared, until the first scanLine below detaches the copy; the result therefore never
  // depends on the device bitmap.
  QImage copy = image.convertToFormat(QImage::Format_RGB32);
  if (device.depth == 32)  // 0x00RRGGBB: make it opaque
    for (int y = 0; y < copy.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
      for (int x = 0; x < copy.width(); ++x) row[x] |= 0xFF000000u;
    }
  return copy;
}

// The drop-down mirrors the occupied slots of the world's texture list. Rows are ordered by name,
// so a row number says nothing about the slot: lookups and deletions go through the slot kept as
// item data. Load and Delete change the list and the drop-down together, then call ShowSelection
// to bring label and preview into line.
class MaterialPage : public NPropertyPage {
 public:
  MaterialPage(NViewerDocument* app, NMeshObject* mesh) : app_(app) {
    auto* layout = new QVBoxLayout(this);
    for (int g = 0; g < 3; ++g) {
      const GroupIds& ids = kGroups[g];
      auto* box = new QGroupBox(ids.title, this);
      auto* grid = new QGridLayout(box);
      auto* combo = new QComboBox(box);
      combo->setEditable(true);
      // Text typed into the field must not become an entry, since it would have no slot behind it.
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setObjectName(QString::number(ids.combo));
      auto* load = new QPushButton("Load...", box);
      auto* save = new QPushButton("Save...", box);
      auto* remove = new QPushButton("Delete", box);
      load->setObjectName(QString::number(ids.load));
      save->setObjectName(QString::number(ids.save));
      remove->setObjectName(QString::number(ids.remove));
      // Otherwise Enter in a dialog could press one of these buttons.
      for (QPushButton* b : {load, save, remove}) b->setAutoDefault(false);
      auto* preview = new QLabel(box);
      preview->setObjectName(QString::number(ids.preview));
      preview->setFixedSize(64, 64);
      preview->setScaledContents(true);
      preview->setFrameShape(QFrame::Box);
      auto* label = new QLabel("Bitmap 256x256x8bpp", box);
      label->setObjectName(QString::number(ids.label));
      grid->addWidget(combo, 0, 0, 1, 3);
      grid->addWidget(load, 1, 0);
      grid->addWidget(save, 1, 1);
      grid->addWidget(remove, 1, 2);
      grid->addWidget(preview, 0, 3, 3, 1);
      grid->addWidget(label, 2, 0, 1, 3);
      layout->addWidget(box);
      if (g == 0) {
        combo_ = combo;
        preview_ = preview;
        label_ = label;
        connect(load, &QPushButton::clicked, this, [this] { Load(); });
        connect(remove, &QPushButton::clicked, this, [this] { Delete(); });
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { ShowSelection(); });
      }
    }
    // Comes last because Fill needs combo_, preview_ and label_. The mesh is used only here, to
    // choose the first selection, and is not kept.
    Fill(mesh->FirstFaceTexture());
  }

  // Load and Delete have already changed the list, each as its own edit, so nothing is left to
  // write here.
  void Apply() override {}

 private:
  // Fetched anew on each use, not kept as a reference. The document must have a world while the
  // page is in use.
  NVectorWorld::BitmapList& List() { return app_->world->textureMaps; }

  // Inserts before the first entry that sorts after the name, so equal names keep the order in
  // which they were added: "brick" put into "Brick", "Wood" lands at 1.
  void AddEntry(const NBitmap* bitmap, int slot) {
    const QString text = QString::fromUtf8(bitmap->name);
    int at = 0;
    while (at < combo_->count() && !NameBefore(text, combo_->itemText(at))) ++at;
    combo_->insertItem(at, text, slot);
  }

  void Fill(int texture) {
    // Inserting into an empty drop-down can move its current index; blocked signals leave a single
    // ShowSelection at the end.
    const bool blocked = combo_->blockSignals(true);
    for (uint32_t slot = 0; slot < NVectorWorld::BitmapList::kSlots; ++slot)
      if (const NBitmap* b = List().Get(slot)) AddEntry(b, static_cast<int>(slot));
    // A texture number with no occupied slot gives -1 from findData, which selects nothing.
    combo_->setCurrentIndex(combo_->findData(texture));
    combo_->blockSignals(blocked);
    ShowSelection();
  }

  void ShowSelection() {
    preview_->clear();
    const int index = combo_->currentIndex();
    // The bitmap is looked up by slot each time, so the page holds no bitmap pointer that a
    // deletion could leave dangling.
    const NBitmap* bitmap =
        index >= 0 ? List().Get(static_cast<uint32_t>(combo_->itemData(index).toInt())) : nullptr;
    if (!bitmap) {
      label_->setText("Empty bitmap");
      return;
    }
    char text[96];
    std::snprintf(text, sizeof text, "Dimension: %dx%dx%dbpp", bitmap->width, bitmap->height,
                  bitmap->depth);
    label_->setText(text);
    // The device bitmap is freed on return; the pixmap is made from ToImage's independent copy.
    std::unique_ptr<NPlatformBitmap> device(bitmap->MakeDeviceBitmap());
    if (device && device->bits) preview_->setPixmap(QPixmap::fromImage(ToImage(*device)));
  }

  void Load() {
    std::string name;
    if (!viewer::OpenFileDialog(app_->Dialogs(), this, "Import Texture", viewer::PcxFilters(),
                                name))
      return;
    // Loading is one undo step of its own; the sheet's OK is another.
    app_->BeginEdit("Load Texture");
    auto bitmap = std::make_unique<NBitmap>(nullptr, MakeFourCC("BMP "));
    // A file that cannot be read still takes a slot, with an empty bitmap.
    bitmap->LoadPcx(name.c_str(), nullptr);
    // The unique_ptr stays the owner until Add has succeeded, so when the list is full the bitmap
    // is freed on return. EndEdit runs before that test so that both outcomes close the edit.
    NBitmap* added = List().Add(bitmap.get());
    app_->EndEdit();
    if (!added) {
      viewer::ShowError(app_->Dialogs(), this, "The texture list is full: delete a texture first.");
      return;
    }
    // The list holds the bitmap now; deleting it here too would free it twice.
    bitmap.release();
    const bool blocked = combo_->blockSignals(true);
    AddEntry(added, List().IndexOf(added));
    combo_->setCurrentIndex(combo_->findData(List().IndexOf(added)));
    combo_->blockSignals(blocked);
    ShowSelection();
  }

  void Delete() {
    const int index = combo_->currentIndex();
    if (index < 0) return;
    // Read before removeItem, which discards the item's data. With entries sorted by name, row 0
    // may well carry slot 7.
    const int slot = combo_->itemData(index).toInt();
    const bool blocked = combo_->blockSignals(true);
    combo_->removeItem(index);
    combo_->setCurrentIndex(-1);  // the deleted entry was the selection; none takes its place
    combo_->blockSignals(blocked);
    app_->BeginEdit("Delete Texture");
    List().DeleteAt(static_cast<uint32_t>(slot));
    app_->EndEdit();
    // With no current entry this clears the preview and shows "Empty bitmap".
    ShowSelection();
  }

  NViewerDocument* app_;
  QComboBox* combo_ = nullptr;
  QLabel* preview_ = nullptr;
  QLabel* label_ = nullptr;
};

}  // namespace

// The cast is unchecked: the caller must pass an object that really is an NMeshObject.
NPropertyPage* MakeMaterialPage(NViewerDocument* app, NKnot<NObject>* mesh) {
  return new MaterialPage(app, static_cast<NMeshObject*>(mesh));
}
