/*
 * Paints the logo into a transparent square image with antialiasing, every coordinate a fraction
 * of the size, and builds the theme path for one installed size.
 */
#include "host/qt/logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <string>

namespace kalvex::face {

QImage kalvexLogoImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QPainterPath tile;
  // The tile is inset 4% on each side with a 20% corner radius: at size 100 it spans 4 to 96 with
  // radius 20.
  tile.addRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
  QLinearGradient fill(0, 0, s, s);
  fill.setColorAt(0, QColor(0x2b, 0x5c, 0xd6));
  fill.setColorAt(1, QColor(0x12, 0x2a, 0x6b));
  painter.fillPath(tile, fill);
  // Two fragments of a file: a pair of angle brackets around a slash.
  QPen pen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.drawPolyline(QPolygonF({{s * 0.36, s * 0.3}, {s * 0.2, s * 0.5}, {s * 0.36, s * 0.7}}));
  painter.drawPolyline(QPolygonF({{s * 0.64, s * 0.3}, {s * 0.8, s * 0.5}, {s * 0.64, s * 0.7}}));
  pen.setColor(QColor(0xff, 0xc8, 0x3d));
  painter.setPen(pen);
  painter.drawLine(QPointF(s * 0.56, s * 0.26), QPointF(s * 0.44, s * 0.74));
  return image;
}

std::filesystem::path themeIconFile(const std::filesystem::path& prefix, int size) {
  // Size 48 gives the folder "48x48" under share/icons/hicolor.
  const std::string folder = std::to_string(size) + "x" + std::to_string(size);
  return prefix / "share/icons/hicolor" / folder / "apps/kalvex-os.png";
}

}  // namespace kalvex::face
