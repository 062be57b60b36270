// NObjectListWindow: the tool window "Objects" with a tree of the world's objects. Items show
// the object's name and the icon of its tag (a tag without an icon of its own takes the icon
// of the item just before it at the same level, or icon 0 for the first item of a level), and
// carry a pointer to the object. Selecting an item hands the object to the document
// (NViewerDocument::SelectObject), which ignores objects no longer in the world.
//
// Rebuild (the 0x0400 message) empties the tree and inserts the world's tree again in
// sibling order, children under their parent, nothing expanded; the current object's item
// is then marked, without counting as a new selection. A posted kRefreshMessage rebuilds too;
// kSelectionMessage is ignored.
#pragma once

#include <QIcon>
#include <QWidget>

#include "core/knot.h"
#include "object_icons.h"
#include "profile.h"

class QTreeWidget;
class QTreeWidgetItem;
class NViewerDocument;

class NObjectListWindow : public QWidget {
  Q_OBJECT
 public:
  NObjectListWindow(QWidget* owner, NViewerDocument* doc);

  void Rebuild();
  QTreeWidget* Tree() const { return tree_; }
  NPlacement CurrentPlacement() const;
  // The object of an item (null for none).
  static NKnot<NObject>* ObjectOf(const QTreeWidgetItem* item);
  // The icon index an item was given.
  static int ImageOf(const QTreeWidgetItem* item);

 Q_SIGNALS:
  // The window is closing; its placement as it stood.
  void closed(const NPlacement& placement);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Insert(NKnot<NObject>* first, QTreeWidgetItem* parent);
  void Selected(QTreeWidgetItem* item);

  NViewerDocument* app_;
  QTreeWidget* tree_;
  QIcon icons_[kObjectIconCount];
  bool closed_ = false;
};
