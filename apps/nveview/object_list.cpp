/*
 * Mirrors the world's object tree in a QTreeWidget and turns the user's choice of an item into a
 * call of the document's SelectObject. Rebuild copies the world into items through Insert, and
 * Selected reads the object pointer back from the item through ObjectOf. Blocking the tree's
 * signals keeps changes made by a rebuild apart from the user's choices. Closing sets closed_,
 * which silences Selected, and reports the placement once.
 */
#include "object_list.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "control_panel.h"
#include "viewer_document.h"
#include "vector/vector_world.h"

namespace {
constexpr int kObjectRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
}  // namespace

NObjectListWindow::NObjectListWindow(QWidget* owner, NViewerDocument* doc)
    : QWidget(owner, Qt::Tool), app_(doc), tree_(new QTreeWidget(this)) {
  // Closing also deletes the window, so whoever keeps a pointer to it must drop it when closed is
  // emitted.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("ObjectList");
  setWindowTitle("Objects");
  for (int i = 0; i < kObjectIconCount; ++i) icons_[i] = ObjectIcon(i);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setIconSize(QSize(16, 16));
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { Selected(item); });
}

NKnot<NObject>* NObjectListWindow::ObjectOf(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  return reinterpret_cast<NKnot<NObject>*>(item->data(0, kObjectRole).value<quintptr>());
}

int NObjectListWindow::ImageOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kImageRole).toInt() : -1;
}

// Right and bottom are exclusive, while QRect::right() would give one less: x 120 with width 270
// gives right 390.
NPlacement NObjectListWindow::CurrentPlacement() const {
  const QRect g = geometry();
  return NPlacement{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void NObjectListWindow::Rebuild() {
  // The user's expanded branches stay expanded, the others closed.
  QSet<quintptr> expanded;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->isExpanded()) expanded.insert(reinterpret_cast<quintptr>(ObjectOf(*it)));
  // Without the block, clear and setCurrentItem would reach Selected and change the document's
  // selection. The earlier state is put back at the end, in case a caller had already blocked the
  // signals.
  const bool blocked = tree_->blockSignals(true);
  tree_->clear();
  if (app_->world) Insert(app_->world->Root(), nullptr);
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if (expanded.contains(reinterpret_cast<quintptr>(ObjectOf(*it)))) (*it)->setExpanded(true);
  // Show where the Object menu acts, without reporting it as a new selection. Making an item
  // current scrolls to it, which expands its ancestors: not on a rebuild.
  const bool scrolls = tree_->hasAutoScroll();
  tree_->setAutoScroll(false);
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if (ObjectOf(*it) == app_->currentObject) {
      tree_->setCurrentItem(*it);
      break;
    }
  tree_->setAutoScroll(scrolls);
  tree_->blockSignals(blocked);
}

void NObjectListWindow::Insert(NKnot<NObject>* first, QTreeWidgetItem* parent) {
  // Siblings are walked in a loop and only children recurse, so the depth of the recursion
  // is the depth of the tree, not its width.
  int previousImage = 0;
  for (NKnot<NObject>* object = first; object; object = object->nextSibling) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    const int own = ObjectImageOfTag(object->tag);
    // Siblings whose own images are 2, -1, 5, -1 get 2, 2, 5, 5.
    const int image = own >= 0 ? own : previousImage;
    previousImage = image;
    item->setText(0, QString::fromUtf8(object->name));
    item->setIcon(0, icons_[image]);
    item->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    item->setData(0, kImageRole, image);
    if (object->firstChild) Insert(object->firstChild, item);
  }
}

void NObjectListWindow::Selected(QTreeWidgetItem* item) {
  if (closed_) return;
  NKnot<NObject>* object = ObjectOf(item);
  if (object) app_->SelectObject(object);
}

bool NObjectListWindow::event(QEvent* event) {
  switch (ViewerMessageOf(event)) {
    case kRefreshMessage:
      Rebuild();
      return true;
    case kSelectionMessage:
      return true;
    default:
      // Ordinary events, closing and painting among them, have to go on to QWidget or the window
      // would stop working.
      return QWidget::event(event);
  }
}

void NObjectListWindow::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    // Set before the signal, so a handler that closes the window again causes no second report.
    closed_ = true;
    Q_EMIT closed(CurrentPlacement());
  }
  event->accept();
}
