#include "control_panel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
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

QString EditText(NControlPanel::Kind kind) {
  return kind == NControlPanel::kCamera ? "Move Camera" : "Move Object";
}

NVectorObject* TargetOf(NViewerDocument* doc, NControlPanel::Kind kind) {
  return kind == NControlPanel::kCamera ? doc->currentCamera
                                        : AsVectorObject(doc->controlledObject);
}

// One row's number into the panel's object: a position, or a rotation given in degrees.
void StoreNumber(NViewerDocument* doc, NControlPanel::Kind kind, int row, double number) {
  NVectorObject* object = TargetOf(doc, kind);
  if (!object) return;
  NVector3 v = row < 3 ? object->Position() : object->Rotation();
  Component(v, row % 3) = row < 3 ? number : number / 180.0;
  if (row < 3)
    object->SetPosition(v);
  else
    object->SetRotation(v);
  object->Update(false);
  doc->PictureChanged();
}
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
          app_->EditWhenFree([doc = app_, text = EditText(kind_)] { doc->BeginEdit(text); });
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

// The panel's edits go through the document's EditWhenFree: while a long frame is drawn they
// are kept and made when it ends, so the panel answers at once. They find their object when
// they are made, through the document's selections, as the panel itself would.

void NControlPanel::Store(int row) {
  if (!Target()) return;
  const double number = ParseDouble(edits_[row]->text().left(40).toStdString());
  app_->EditWhenFree(
      [doc = app_, kind = kind_, row, number] { StoreNumber(doc, kind, row, number); });
}

void NControlPanel::Step(int row, double direction) {
  if (!Target()) return;
  QPointer<NControlPanel> self(this);
  app_->EditWhenFree([doc = app_, kind = kind_, row, direction, self] {
    NVectorObject* object = TargetOf(doc, kind);
    if (!object) return;
    doc->BeginEdit(EditText(kind));
    NVector3 v = row < 3 ? object->Position() : object->Rotation();
    Component(v, row % 3) += direction * (row < 3 ? kPositionStep : kRotationStep);
    if (row < 3)
      object->SetPosition(v);
    else
      object->SetRotation(v);
    // The field is rewritten with the new value, and that text is stored as any text change
    // of the field is.
    const QString shown =
        QString::fromStdString(FormatDouble2(Component(v, row % 3) * (row < 3 ? 1.0 : 180.0)));
    if (self) self->Show(row);
    StoreNumber(doc, kind, row, ParseDouble(shown.left(40).toStdString()));
    doc->EndEdit();
  });
}

void NControlPanel::GestureBegins() {
  if (gesture_) return;
  gesture_ = true;
  app_->EditWhenFree([doc = app_, text = EditText(kind_)] { doc->BeginEdit(text); });
}

void NControlPanel::GestureEnds() {
  if (!gesture_) return;
  gesture_ = false;
  app_->EditWhenFree([doc = app_] { doc->EndEdit(); });
}

void NControlPanel::TypingEnds() {
  if (!typing_) return;
  typing_ = false;
  app_->EditWhenFree([doc = app_] { doc->EndEdit(); });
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
