// "General": name (406), an empty "Type:" list (407), and the counts of the object itself
// (faces 405, vertices 404) and of its subtree (objects 403, faces 402, vertices 401).
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "control_ids.h"
#include "viewer_document.h"
#include "property_sheet.h"
#include "vector/mesh_object.h"

namespace {

class GeneralPage : public NPropertyPage {
 public:
  GeneralPage(NKnot<NObject>* object) : object_(object) {
    auto* layout = new QVBoxLayout(this);
    auto* general = new QGroupBox("General", this);
    auto* form = new QFormLayout(general);
    name_ = new QLineEdit(QString::fromUtf8(object->name), general);
    name_->setObjectName(QString::number(viewer::controls::kName));
    name_->setMaxLength(200);
    TrackEdits(name_);
    auto* type = new QComboBox(general);
    type->setObjectName(QString::number(viewer::controls::kType));
    form->addRow("Name:", name_);
    form->addRow("Type:", type);
    layout->addWidget(general);

    auto* info = new QGroupBox("Information", this);
    auto* infoLayout = new QVBoxLayout(info);
    auto* own = new QGroupBox("This object", info);
    auto* ownForm = new QFormLayout(own);
    auto* sub = new QGroupBox("Subobjcts", info);
    auto* subForm = new QFormLayout(sub);
    NVectorObject* vector = AsVectorObject(object);
    ownForm->addRow("Number of faces:",
                    Count(own, viewer::controls::kOwnFaces, NMeshObject::FaceCount(object, false)));
    ownForm->addRow("Number of vertices:", Count(own, viewer::controls::kOwnVertices,
                                                 NMeshObject::VertexCount(object, false)));
    subForm->addRow("Number of subobjects:", Count(sub, viewer::controls::kSubObjects,
                                                   vector ? vector->CountObjects(true) : 1));
    subForm->addRow("Number of faces:",
                    Count(sub, viewer::controls::kSubFaces, NMeshObject::FaceCount(object, true)));
    subForm->addRow("Number of vertices:", Count(sub, viewer::controls::kSubVertices,
                                                 NMeshObject::VertexCount(object, true)));
    infoLayout->addWidget(own);
    infoLayout->addWidget(sub);
    layout->addWidget(info);
    layout->addStretch();
  }

  void Apply() override {
    // An untouched name stays byte for byte: names from files need not be UTF-8, and the
    // field shows such bytes as replacement characters.
    if (!FieldChanged(name_)) return;
    // A name keeps at most 63 bytes; cut before a character that would not fit whole, so
    // the tree never shows half a character.
    QByteArray text = name_->text().toUtf8();
    int end = static_cast<int>(sizeof object_->name) - 1;
    if (text.size() > end) {
      while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
      text.truncate(end);
    }
    object_->SetName(text.constData());
  }

 private:
  static QLineEdit* Count(QWidget* parent, int id, unsigned long long value) {
    auto* field = new QLineEdit(QString::number(value), parent);
    field->setObjectName(QString::number(id));
    field->setReadOnly(true);
    return field;
  }

  NKnot<NObject>* object_;
  QLineEdit* name_;
};

}  // namespace

NPropertyPage* MakeGeneralPage(NViewerDocument*, NKnot<NObject>* object) {
  return new GeneralPage(object);
}
