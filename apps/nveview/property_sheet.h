// NPropertySheet: the modal "Object Properties" sheet for one object, fixed when it opens.
// Pages, in order: "General" always; "Mesh" and "Material" for an object that is exactly an
// NMeshObject; "Light" for exactly an NLightObject; "Camera" for exactly an NCameraObject.
// OK (accept) lets every page write its values into the object, as one undo step; Cancel
// writes nothing;
// buttons inside a page act at once. There is no Apply button.
//
// A page writes back only the values the user changed: a field left as it was shown keeps
// the object's value exactly (shown numbers are rounded, and the mesh's "Colour:" shows only
// the low 8 bits of a 14-bit field), so OK without changes changes nothing.
//
// Controls carry their ids as object names ("110", "215", ...).
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <vector>

#include "core/knot.h"

class QLineEdit;
class QTabWidget;
class NViewerDocument;

class NPropertyPage : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void Apply() = 0;
};

class NPropertySheet : public QDialog {
  Q_OBJECT
 public:
  // The sheet is owned by `owner`; it edits `object` of the document.
  NPropertySheet(QWidget* owner, NViewerDocument* app, NKnot<NObject>* object);

  QTabWidget* Tabs() const { return tabs_; }

  void accept() override;  // OK: every page applies, then the sheet closes

 private:
  QTabWidget* tabs_;
  std::vector<NPropertyPage*> pages_;
  NViewerDocument* app_;
};

// A field whose value is written back on OK only when the user changed it: TrackEdits
// remembers the text shown at opening (call it after setting that text); FieldChanged is
// true once the user has typed into the field or its text differs from the shown one.
void TrackEdits(QLineEdit* field);
bool FieldChanged(const QLineEdit* field);

// The pages (property_page_*.cpp).
NPropertyPage* MakeGeneralPage(NViewerDocument* app, NKnot<NObject>* object);
NPropertyPage* MakeMeshPage(NViewerDocument* app, NKnot<NObject>* mesh);
NPropertyPage* MakeMaterialPage(NViewerDocument* app, NKnot<NObject>* mesh);
NPropertyPage* MakeLightPage(NViewerDocument* app, NKnot<NObject>* light);
NPropertyPage* MakeCameraPage(NViewerDocument* app, NKnot<NObject>* camera);
