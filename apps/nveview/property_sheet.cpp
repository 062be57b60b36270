/*
 * Builds tabs to suit the object's exact type and keeps their pages in tab order. On OK the pages'
 * Apply calls run between BeginEdit and EndEdit, so the document can compare the world before and
 * after. The functions at the end store a field's shown text and edited mark on the line edit
 * itself.
 */
#include "property_sheet.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "viewer_document.h"
#include "object_icons.h"
#include "object_kind.h"
#include "vector/mesh_object.h"

NPropertySheet::NPropertySheet(QWidget* owner, NViewerDocument* app, NKnot<NObject>* object)
    : QDialog(owner), tabs_(new QTabWidget(this)), app_(app) {
  setWindowTitle("Object Properties");
  setWindowIcon(ResourceIcon(6));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto add = [this](NPropertyPage* page, const char* title, int iconResource) {
    pages_.push_back(page);
    tabs_->addTab(page, ResourceIcon(iconResource), title);
  };
  add(MakeGeneralPage(app, object), "General", 7);
  if (IsExactly<NMeshObject>(object)) {
    add(MakeMeshPage(app, object), "Mesh", 5);
    add(MakeMaterialPage(app, object), "Material", 5);
  } else if (IsExactly<NLightObject>(object)) {
    add(MakeLightPage(app, object), "Light", 4);
  } else if (IsExactly<NCameraObject>(object)) {
    add(MakeCameraPage(app, object), "Camera", 2);
  }
  tabs_->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &NPropertySheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &NPropertySheet::reject);
}

void NPropertySheet::accept() {
  // Waits for a frame in progress first, so no page writes into an object being drawn.
  app_->BeginEdit("Object Properties");
  for (NPropertyPage* page : pages_) page->Apply();
  app_->EndEdit();
  app_->ObjectsChanged();
  QDialog::accept();
}

void TrackEdits(QLineEdit* field) {
  field->setProperty("shownText", field->text());
  field->setProperty("edited", false);
  // textEdited fires for typing but not for setText, which FieldChanged catches by comparing
  // texts.
  QObject::connect(field, &QLineEdit::textEdited, field,
                   [field] { field->setProperty("edited", true); });
}

bool FieldChanged(const QLineEdit* field) {
  // Retyping the same text counts as a change: 12 deleted and typed again is written back.
  return field->property("edited").toBool() ||
         field->text() != field->property("shownText").toString();
}
