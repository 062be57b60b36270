#include "property_sheet.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "main_window.h"
#include "object_kind.h"
#include "vector/mesh_object.h"

NPropertySheet::NPropertySheet(NViewerWindow* app, NKnot<NObject>* object)
    : QDialog(app), tabs_(new QTabWidget(this)) {
  setWindowTitle("Object Properties");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto add = [this](NPropertyPage* page, const char* title) {
    pages_.push_back(page);
    tabs_->addTab(page, title);
  };
  add(MakeGeneralPage(app, object), "General");
  if (IsExactly<NMeshObject>(object)) {
    add(MakeMeshPage(app, object), "Mesh");
    add(MakeMaterialPage(app, object), "Material");
  } else if (IsExactly<NLightObject>(object)) {
    add(MakeLightPage(app, object), "Light");
  } else if (IsExactly<NCameraObject>(object)) {
    add(MakeCameraPage(app, object), "Camera");
  }
  tabs_->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &NPropertySheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &NPropertySheet::reject);
}

void NPropertySheet::accept() {
  for (NPropertyPage* page : pages_) page->Apply();
  QDialog::accept();
}
