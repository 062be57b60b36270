#include "object_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace {

QPixmap Draw(int image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 30, 30), 1));
  switch (image) {
    case 0:  // camera: a body with a lens and a viewfinder
      p.setBrush(QColor(90, 90, 110));
      p.drawRoundedRect(QRectF(1.5, 5.5, 10, 8), 1.5, 1.5);
      p.setBrush(QColor(180, 200, 240));
      p.drawEllipse(QPointF(6.5, 9.5), 2.5, 2.5);
      p.setBrush(QColor(90, 90, 110));
      p.drawPolygon(
          QPolygonF({QPointF(11.5, 8), QPointF(15, 6), QPointF(15, 13), QPointF(11.5, 11)}));
      break;
    case 1:  // object: a small sphere
      p.setBrush(QColor(120, 170, 120));
      p.drawEllipse(QPointF(8, 8), 6, 6);
      p.setBrush(QColor(220, 240, 220));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(6, 6), 2, 2);
      break;
    case 2:  // light: a bulb
      p.setBrush(QColor(255, 220, 60));
      p.drawEllipse(QPointF(8, 6.5), 5, 5);
      p.setBrush(QColor(150, 150, 150));
      p.drawRect(QRectF(5.5, 11.5, 5, 3));
      break;
    case 3:  // container: a folder
      p.setBrush(QColor(230, 190, 90));
      p.drawPolygon(QPolygonF({QPointF(1.5, 4), QPointF(6, 4), QPointF(7.5, 5.5),
                               QPointF(14.5, 5.5), QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
      break;
    case 4:  // root: a globe
      p.setBrush(QColor(80, 140, 220));
      p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(QColor(220, 235, 255), 1));
      p.drawEllipse(QPointF(8, 8), 3, 6.5);
      p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
      break;
    default:  // mesh: a wire-frame triangle pair
      p.setBrush(QColor(200, 120, 120));
      p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 14), QPointF(1.5, 14)}));
      p.drawLine(QPointF(8, 1.5), QPointF(8, 14));
      break;
  }
  return pixmap;
}

}  // namespace

QIcon ObjectIcon(int image) {
  if (image < 0 || image >= kObjectIconCount) image = 0;
  // The same picture for the selected state too: left alone, the style would tint it.
  const QPixmap pixmap = Draw(image);
  QIcon icon(pixmap);
  icon.addPixmap(pixmap, QIcon::Selected);
  return icon;
}

int ObjectImageOfTag(FourCC tag) {
  if (tag == MakeFourCC("CAM ")) return 0;
  if (tag == MakeFourCC("OBJ ")) return 1;
  if (tag == MakeFourCC("LIGH") || tag == MakeFourCC("AMBT") || tag == MakeFourCC("PONT") ||
      tag == MakeFourCC("SPOT"))
    return 2;
  if (tag == MakeFourCC("CONT")) return 3;
  if (tag == MakeFourCC("ROOT")) return 4;
  if (tag == MakeFourCC("MESH")) return 5;
  return -1;
}

QIcon ResourceIcon(int resource) {
  // Resource numbers 2..7 hold the tree's images in the order camera, root, light, mesh,
  // object, container.
  static const int kImageOfResource[8] = {1, 4, 0, 4, 2, 5, 1, 3};
  if (resource < 0 || resource > 7) resource = 6;
  return ObjectIcon(kImageOfResource[resource]);
}
