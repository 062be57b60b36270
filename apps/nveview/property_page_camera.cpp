// "Camera": x distance (503), y distance (502) and zoom (501), shown with "%.2lf". On OK a
// field the user changed is read with the standard text-to-double rule; a field left as shown
// keeps the camera's exact value (the two decimals shown would otherwise round it).
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "control_ids.h"
#include "number_text.h"
#include "property_sheet.h"
#include "vector/camera_object.h"

namespace {

class CameraPage : public NPropertyPage {
 public:
  explicit CameraPage(NCameraObject* camera) : camera_(camera) {
    auto* layout = new QVBoxLayout(this);
    auto* distance = new QGroupBox("Distance", this);
    auto* distanceForm = new QFormLayout(distance);
    x_ = Field(distance, viewer::controls::kXDistance, camera->Distance().x);
    y_ = Field(distance, viewer::controls::kYDistance, camera->Distance().y);
    distanceForm->addRow("X-Distance:", x_);
    distanceForm->addRow("Y-Distance:", y_);
    auto* zoom = new QGroupBox("Zoom", this);
    auto* zoomForm = new QFormLayout(zoom);
    zoom_ = Field(zoom, viewer::controls::kZoomFactor, camera->Zoom());
    zoomForm->addRow("Zoom-Factor:", zoom_);
    layout->addWidget(distance);
    layout->addWidget(zoom);
    layout->addStretch();
  }

  void Apply() override {
    const NEyeDistance d = camera_->Distance();
    camera_->SetDistance(Value(x_, d.x), Value(y_, d.y));
    camera_->SetZoom(Value(zoom_, camera_->Zoom()));
  }

 private:
  static QLineEdit* Field(QWidget* parent, int id, double value) {
    auto* field = new QLineEdit(QString::fromStdString(FormatDouble2(value)), parent);
    field->setObjectName(QString::number(id));
    field->setMaxLength(90);
    TrackEdits(field);
    return field;
  }
  static double Value(const QLineEdit* field, double stored) {
    return FieldChanged(field) ? ParseDouble(field->text().toStdString()) : stored;
  }

  NCameraObject* camera_;
  QLineEdit* x_;
  QLineEdit* y_;
  QLineEdit* zoom_;
};

}  // namespace

NPropertyPage* MakeCameraPage(NViewerDocument*, NKnot<NObject>* camera) {
  return new CameraPage(static_cast<NCameraObject*>(camera));
}
