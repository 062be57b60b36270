// "Mesh": the render mode (110, the 51 mode texts sorted, the code as item data), the colour
// index and texture number (111), the "Phong:" trackbar (108, shown only), six flag check
// boxes, and the mesh commands "Init normals" (105), "Init bounding box" (104) and
// "Make triangles" (103), which act at once. "Palette..." (109) and "Reset transformations"
// (102) do nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "control_ids.h"
#include "number_text.h"
#include "property_sheet.h"
#include "raster/render_mode.h"
#include "vector/mesh_object.h"
#include "viewer_document.h"

namespace {

// What the list's Carva entries do, for its tooltip: their name alone does not say it.
constexpr const char* kCarvaHelp =
    "Carva: the engine has no drawing of its own for Carva. A Carva mode draws as its other "
    "words say: Carva alone as Filled, Carva Lambert / Gouraud / Phong as Filled Lambert / "
    "Gouraud / Phong, and each Transparent form as the matching transparent filled mode. In "
    "classic mode the Carva modes draw nothing.";

struct FlagBox {
  int id;
  const char* text;
  uint32_t flag;
};
constexpr FlagBox kFlags[] = {
    {viewer::controls::kCullBackFaces, "Cull back faces", NVectorObject::kBackCulling},
    {viewer::controls::kHideObject, "Hide object", NVectorObject::kHide},
    {viewer::controls::kTransformNormals, "Transform normals", NVectorObject::kTransformNormals},
    {viewer::controls::kShadeVertices, "Shade vertices", NVectorObject::kVertexShading},
    {viewer::controls::kNoSorting, "No sorting needed", NVectorObject::kNoSort},
    {viewer::controls::kUseBoundingBox, "Use bounding box", NVectorObject::kVertexBox},
};

// A sorted drop-down orders its entries without regard to case.
bool Before(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

class MeshPage : public NPropertyPage {
 public:
  MeshPage(NViewerDocument* app, NMeshObject* mesh) : app_(app), mesh_(mesh) {
    auto* layout = new QVBoxLayout(this);
    auto* shading = new QGroupBox("Shading", this);
    auto* form = new QFormLayout(shading);
    mode_ = new QComboBox(shading);
    mode_->setObjectName(QString::number(viewer::controls::kShading));
    std::vector<std::pair<std::string, int>> entries;
    for (int code = 0; code < raster::kRenderModeCount; ++code) {
      char text[128];
      if (DescribeMode(code, text)) entries.emplace_back(text, code);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return Before(a.first, b.first); });
    for (const auto& [text, code] : entries) {
      mode_->addItem(QString::fromStdString(text), code);
      const raster::RenderModeRow* row = raster::FindRenderMode(code);
      if (row && (row->features & raster::kFeatureCarva))
        mode_->setItemData(mode_->count() - 1, kCarvaHelp, Qt::ToolTipRole);
    }
    mode_->setToolTip(kCarvaHelp);
    mode_->setCurrentIndex(mode_->findData(mesh->FirstFaceMode()));
    shownMode_ = mode_->currentIndex();
    // Choosing an entry counts even when it is the one shown: it gives every face that mode.
    connect(mode_, &QComboBox::activated, this, [this] { modeChosen_ = true; });
    colour_ = new QLineEdit(QString::number(mesh->FirstFaceColour()), shading);
    colour_->setObjectName(QString::number(viewer::controls::kColour));
    colour_->setMaxLength(120);
    TrackEdits(colour_);
    auto* palette = new QPushButton("Palette...", shading);
    palette->setObjectName(QString::number(viewer::controls::kPalette));
    auto* phong = new QSlider(Qt::Horizontal, shading);
    phong->setObjectName(QString::number(viewer::controls::kPhong));
    phong->setRange(1, 16);
    phong->setValue(mesh->FirstFacePhong());
    form->addRow("Shading:", mode_);
    form->addRow("Colour:", colour_);
    form->addRow("", palette);
    form->addRow("Phong:", phong);
    layout->addWidget(shading);

    auto* flagsBox = new QGroupBox("Flags", this);
    auto* flagsLayout = new QVBoxLayout(flagsBox);
    for (const FlagBox& f : kFlags) {
      auto* box = new QCheckBox(f.text, flagsBox);
      box->setObjectName(QString::number(f.id));
      box->setChecked(mesh->TestFlags(f.flag));
      flagsLayout->addWidget(box);
      boxes_.push_back(box);
    }
    layout->addWidget(flagsBox);

    auto* extended = new QGroupBox("Extended Options", this);
    auto* extendedLayout = new QVBoxLayout(extended);
    auto button = [&](int id, const char* text, void (MeshPage::*action)()) {
      auto* b = new QPushButton(text, extended);
      b->setObjectName(QString::number(id));
      b->setAutoDefault(false);
      extendedLayout->addWidget(b);
      if (action) connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    };
    button(viewer::controls::kInitNormals, "Init normals", &MeshPage::InitNormals);
    button(viewer::controls::kInitBoundingBox, "Init bounding box", &MeshPage::InitBoundingBox);
    button(viewer::controls::kResetTransformations, "Reset transformations", nullptr);
    button(viewer::controls::kMakeTriangles, "Make triangles", &MeshPage::MakeTriangles);
    layout->addWidget(extended);
  }

  void Apply() override {
    if (FieldChanged(colour_))
      mesh_->SetColourOfAllFaces(static_cast<uint16_t>(ParseInt(colour_->text().toStdString())));
    for (size_t i = 0; i < boxes_.size(); ++i)
      mesh_->ChangeFlags(kFlags[i].flag, boxes_[i]->isChecked());
    // Without a selected entry, or with the one shown at opening left alone, the faces keep
    // their own modes (a mesh may mix them).
    if (mode_->currentIndex() >= 0 && (modeChosen_ || mode_->currentIndex() != shownMode_))
      mesh_->SetModeOfAllFaces(static_cast<uint8_t>(mode_->currentData().toInt()));
  }

 private:
  // They act at once, on a mesh the render thread may be drawing.
  void InitNormals() {
    app_->AwaitFrame();
    mesh_->InitNormals();
  }
  void InitBoundingBox() {
    app_->AwaitFrame();
    mesh_->InitBoundingBox();
  }
  void MakeTriangles() {
    app_->AwaitFrame();
    mesh_->MakeTriangles();
  }

  NViewerDocument* app_;
  NMeshObject* mesh_;
  QComboBox* mode_;
  QLineEdit* colour_;
  int shownMode_ = -1;
  bool modeChosen_ = false;
  std::vector<QCheckBox*> boxes_;
};

}  // namespace

NPropertyPage* MakeMeshPage(NViewerDocument* app, NKnot<NObject>* mesh) {
  return new MeshPage(app, static_cast<NMeshObject*>(mesh));
}
