#include "control_panel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "viewer_document.h"
#include "number_text.h"
#include "vector/camera_object.h"
#include "vector/vector_object.h"

namespace {
const char* const kRowLabels[6] = {"X:", "Y:", "Z:", "X:", "Y:", "Z:"};
constexpr double kPositionStep = 0.5;
constexpr double kRotationStep = 1.0 / 360.0;  // half-turns: 0.5 degrees as shown

double& Component(NVector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
}  // namespace

QEvent::Type ViewerMessageType(int message) {
  return static_cast<QEvent::Type>(QEvent::User + message);
}

void PostViewerMessage(QObject* window, int message) {
  if (window) QCoreApplication::postEvent(window, new QEvent(ViewerMessageType(message)));
}

int ViewerMessageOf(const QEvent* event) {
  for (int message : {kRefreshMessage, kSelectionMessage})
    if (event->type() == ViewerMessageType(message)) return message;
  return 0;
}

const NControlPanel::RowIds& NControlPanel::Ids(Kind kind, int row) {
  return kind == kCamera ? viewer::controls::kCameraRows[row] : viewer::controls::kObjectRows[row];
}

NControlPanel::NControlPanel(QWidget* owner, NViewerDocument* doc, Kind kind)
    : QDialog(owner), app_(doc), kind_(kind) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(kind == kCamera ? "Camera Control" : "Object Control");
  auto* layout = new QVBoxLayout(this);
  name_ = new QLineEdit(this);
  name_->setReadOnly(true);
  name_->setObjectName(QString::number(NameId(kind)));
  layout->addWidget(name_);
  for (int group = 0; group < 2; ++group) {
    auto* box = new QGroupBox(group == 0 ? "Position" : "Rotation", this);
    auto* grid = new QGridLayout(box);
    for (int r = 0; r < 3; ++r) {
      const int row = group * 3 + r;
      const RowIds& ids = Ids(kind, row);
      auto* minus = new QPushButton("<", box);
      auto* plus = new QPushButton(">", box);
      auto* edit = new QLineEdit(box);
      minus->setObjectName(QString::number(ids.minus));
      plus->setObjectName(QString::number(ids.plus));
      edit->setObjectName(QString::number(ids.edit));
      edit->setMaxLength(40);
      minus->setAutoDefault(false);
      plus->setAutoDefault(false);
      // Held down, a step button repeats; the whole press is one undo step.
      for (QPushButton* b : {minus, plus}) {
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(400);
        b->setAutoRepeatInterval(60);
        connect(b, &QPushButton::pressed, this, [this] { GestureBegins(); });
        connect(b, &QPushButton::released, this, [this, b] {
          // Auto-repeat releases between repeats too; only the real release ends the gesture,
          // after the click that follows it has made its step.
          if (!b->isDown()) QTimer::singleShot(0, this, [this] { GestureEnds(); });
        });
      }
      minus->setFixedWidth(24);
      plus->setFixedWidth(24);
      grid->addWidget(new QLabel(kRowLabels[row], box), r, 0);
      grid->addWidget(minus, r, 1);
      grid->addWidget(edit, r, 2);
      grid->addWidget(plus, r, 3);
      edits_[row] = edit;
      connect(minus, &QPushButton::clicked, this, [this, row] { Step(row, -1.0); });
      connect(plus, &QPushButton::clicked, this, [this, row] { Step(row, 1.0); });
      connect(edit, &QLineEdit::textChanged, this, [this, row] { Store(row); });
      // Typing into a field is one undo step from the first key to leaving the field.
      connect(edit, &QLineEdit::textEdited, this, [this] {
        if (!typing_) {
          typing_ = true;
          app_->BeginEdit(kind_ == kCamera ? "Move Camera" : "Move Object");
        }
      });
      connect(edit, &QLineEdit::editingFinished, this, [this] { TypingEnds(); });
    }
    layout->addWidget(box);
  }
  setFixedSize(sizeHint());
}

NVectorObject* NControlPanel::Target() const {
  if (closed_) return nullptr;
  if (kind_ == kCamera) return app_->currentCamera;
  return AsVectorObject(app_->controlledObject);
}

NPlacement NControlPanel::CurrentPlacement() const {
  // The window's outer rectangle: move() places the frame, so this left and top bring the
  // panel back exactly where it was.
  const QRect g = frameGeometry();
  return NPlacement{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void NControlPanel::Refresh() {
  NVectorObject* object = Target();
  shown_ = object;
  name_->setText(object ? QString::fromUtf8(object->name) : QString());
  for (int row = 0; row < 6; ++row) {
    Show(row);
    // Every rewrite counts as a change of the field, also when the text stays the same.
    Store(row);
  }
}

void NControlPanel::ShowValues() {
  NVectorObject* object = Target();
  shown_ = object;
  name_->setText(object ? QString::fromUtf8(object->name) : QString());
  for (int row = 0; row < 6; ++row) Show(row);
}

void NControlPanel::Show(int row) {
  NVectorObject* object = Target();
  QString text;
  if (object) {
    NVector3 v = row < 3 ? object->Position() : object->Rotation();
    const double value = Component(v, row % 3) * (row < 3 ? 1.0 : 180.0);
    text = QString::fromStdString(FormatDouble2(value));
  }
  QLineEdit* edit = edits_[row];
  const bool blocked = edit->blockSignals(true);
  edit->setText(text);
  edit->blockSignals(blocked);
}

void NControlPanel::Store(int row) {
  NVectorObject* object = Target();
  if (!object) return;
  app_->AwaitFrame();
  const double number = ParseDouble(edits_[row]->text().left(40).toStdString());
  if (row < 3) {
    NVector3 v = object->Position();
    Component(v, row) = number;
    object->SetPosition(v);
  } else {
    NVector3 v = object->Rotation();
    Component(v, row - 3) = number / 180.0;
    object->SetRotation(v);
  }
  object->Update(false);
  app_->PictureChanged();
}

void NControlPanel::Step(int row, double direction) {
  NVectorObject* object = Target();
  if (!object) return;
  app_->BeginEdit(kind_ == kCamera ? "Move Camera" : "Move Object");
  if (row < 3) {
    NVector3 v = object->Position();
    Component(v, row) += direction * kPositionStep;
    object->SetPosition(v);
  } else {
    NVector3 v = object->Rotation();
    Component(v, row - 3) += direction * kRotationStep;
    object->SetRotation(v);
  }
  Show(row);
  Store(row);  // the rewritten field is a text change like any other
  app_->EndEdit();
}

void NControlPanel::GestureBegins() {
  if (gesture_) return;
  gesture_ = true;
  app_->BeginEdit(kind_ == kCamera ? "Move Camera" : "Move Object");
}

void NControlPanel::GestureEnds() {
  if (!gesture_) return;
  gesture_ = false;
  app_->EndEdit();
}

void NControlPanel::TypingEnds() {
  if (!typing_) return;
  typing_ = false;
  app_->EndEdit();
}

bool NControlPanel::event(QEvent* event) {
  if (ViewerMessageOf(event)) {
    Refresh();
    return true;
  }
  return QDialog::event(event);
}

void NControlPanel::reject() { close(); }

void NControlPanel::closeEvent(QCloseEvent* event) {
  GestureEnds();
  TypingEnds();
  if (!closed_) {
    closed_ = true;
    Q_EMIT closed(this, CurrentPlacement());
  }
  event->accept();
  QDialog::closeEvent(event);
}
