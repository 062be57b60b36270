// NControlPanel: the modeless "Object Control" and "Camera Control" panels. A read-only name
// field and six rows (position x, y, z; rotation x, y, z), each "<", an edit field, ">".
// The object panel acts on the document's controlledObject, the camera panel on its
// currentCamera; the object is looked up again for every action, so a panel never holds one.
//
// Values are shown with "%.2lf"; rotations (stored in half-turns) are shown times 180, in
// degrees. A button steps its row (0.5 for positions, 0.5 degrees for rotations). Every text
// change of a value field stores the field's number into the object (text after the number
// is ignored, no number gives 0), and a refresh rewrites every field, so a refresh stores the
// shown two-decimal values back.
//
// Controls carry their ids as object names ("600", "618", ...).
//
// The refresh messages are posted events: kRefreshMessage (0x0400) and kSelectionMessage
// (0x0401) make a panel reload all its fields when the loop next runs; the object list
// window rebuilds its tree on 0x0400 and ignores 0x0401.
#pragma once

#include <QDialog>
#include <QEvent>

#include "control_ids.h"
#include "profile.h"

class QLineEdit;

constexpr int kRefreshMessage = 0x0400;
constexpr int kSelectionMessage = 0x0401;

// The event type that carries one of the viewer's private messages.
QEvent::Type ViewerMessageType(int message);
// Posts a private message to a panel or the object list window (null: nothing).
void PostViewerMessage(QObject* window, int message);
// The message an event carries, or 0 when it is not one of them.
int ViewerMessageOf(const QEvent* event);

class NViewerDocument;
class NVectorObject;

class NControlPanel : public QDialog {
  Q_OBJECT
 public:
  enum Kind { kObject, kCamera };
  using RowIds = viewer::controls::PanelRow;

  NControlPanel(QWidget* owner, NViewerDocument* doc, Kind kind);

  // Reloads the name and the six values (the 0x0400 / 0x0401 messages).
  void Refresh();
  // Shows the object's values as they are, without storing the shown texts back: for changes
  // made elsewhere (the mouse, the property sheet, undo), which must not round the object.
  void ShowValues();
  NVectorObject* Target() const;
  // The object the fields showed at the last refresh.
  const NVectorObject* Shown() const { return shown_; }
  NPlacement CurrentPlacement() const;

  static const RowIds& Ids(Kind kind, int row);  // rows 0..5
  static int NameId(Kind kind) {
    return kind == kCamera ? viewer::controls::kCameraName : viewer::controls::kObjectName;
  }

 Q_SIGNALS:
  // The panel is closing; its placement as it stood.
  void closed(NControlPanel* panel, const NPlacement& placement);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Step(int row, double direction);
  void Store(int row);
  void Show(int row);
  void GestureBegins();
  void GestureEnds();
  void TypingEnds();

  NViewerDocument* app_;
  Kind kind_;
  QLineEdit* name_ = nullptr;
  QLineEdit* edits_[6] = {};
  bool closed_ = false;
  const NVectorObject* shown_ = nullptr;
  bool gesture_ = false;  // a step button is held
  bool typing_ = false;   // a field is being typed into
};
