/*
 * Draws each tool-bar picture with QPainter as outlines on a transparent 48-pixel square, and
 * packs renderings of it into a QIcon. Draw sets one round-capped pen and no brush, then a switch
 * hands the painter to one helper per ToolIcon value. Each helper uses fixed coordinates inside
 * that square. MakeToolIcon calls Draw twice, in white for the normal state and in a second colour
 * for the disabled state.
 */
#include "gui/toolicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace scalvo {

namespace {

// Every helper's coordinates are absolute within this side length; changing it moves nothing with
// it.
constexpr int kSize = 48;

void DrawPage(QPainter& p) {
  QPainterPath page;
  page.moveTo(12, 6);
  page.lineTo(28, 6);
  page.lineTo(36, 14);
  page.lineTo(36, 42);
  page.lineTo(12, 42);
  page.closeSubpath();
  p.drawPath(page);
  // The outline cuts the corner from (28,6) to (36,14); this polyline draws the folded-over flap
  // inside it.
  p.drawPolyline(QPolygonF({{28, 6}, {28, 14}, {36, 14}}));
  // A small mountain and sun: a picture file.
  p.drawPolyline(QPolygonF({{16, 36}, {22, 28}, {26, 32}, {29, 29}, {33, 36}}));
  p.drawEllipse(QPointF(20, 21), 2.5, 2.5);
}

void DrawFolder(QPainter& p) {
  QPainterPath folder;
  folder.moveTo(6, 14);
  folder.lineTo(18, 14);
  folder.lineTo(22, 18);
  folder.lineTo(42, 18);
  folder.lineTo(42, 38);
  folder.lineTo(6, 38);
  folder.closeSubpath();
  p.drawPath(folder);
  // The line at y=23 separates the folder's front from its back.
  p.drawLine(QPointF(6, 23), QPointF(42, 23));
}

void DrawClearList(QPainter& p) {
  // Three full lines and a shorter fourth stand for the list; the two crossing lines at the right
  // mark it cleared.
  for (int y : {12, 20, 28}) p.drawLine(QPointF(8, y), QPointF(28, y));
  p.drawLine(QPointF(8, 36), QPointF(20, 36));
  p.drawLine(QPointF(28, 28), QPointF(40, 40));
  p.drawLine(QPointF(40, 28), QPointF(28, 40));
}

void DrawStart(QPainter& p) {
  // With no brush set, the triangle and the shapes below are drawn as outlines only.
  p.drawPolygon(QPolygonF({{16, 10}, {38, 24}, {16, 38}}));
}

void DrawStop(QPainter& p) {
  p.drawRoundedRect(QRectF(13, 13, 22, 22), 3, 3);
}

void DrawZip(QPainter& p) {
  // A box with a zipper down its middle.
  p.drawRoundedRect(QRectF(10, 8, 28, 32), 3, 3);
  // The loop runs y = 10, 14, 18, 22, 26: five short slanted teeth above the pull tab at y 30 to
  // 36.
  for (int y = 10; y < 30; y += 4) p.drawLine(QPointF(22, y), QPointF(26, y + 2));
  p.drawRect(QRectF(20, 30, 8, 6));
}

// A sheet with an arrow into it (load) or out of it (save).
void DrawProfile(QPainter& p, bool save) {
  p.drawRect(QRectF(8, 14, 22, 26));
  for (int y : {22, 28, 34}) p.drawLine(QPointF(12, y), QPointF(26, y));
  if (save) {
    // Both branches draw the same line; the arrow head sits at (40,8) for save and at (24,18) for
    // load.
    p.drawLine(QPointF(24, 18), QPointF(40, 8));
    p.drawPolyline(QPolygonF({{32, 8}, {40, 8}, {40, 16}}));
  } else {
    p.drawLine(QPointF(40, 8), QPointF(24, 18));
    p.drawPolyline(QPolygonF({{24, 10}, {24, 18}, {32, 18}}));
  }
}

void DrawHelp(QPainter& p) {
  p.drawEllipse(QRectF(8, 8, 32, 32));
  // Qt measures arcs in sixteenths of a degree. A 0 start with a 180*16 span is the upper half,
  // the hook of the question mark.
  p.drawArc(QRectF(18, 14, 12, 10), 0, 180 * 16);
  p.drawLine(QPointF(30, 19), QPointF(24, 26));
  p.drawLine(QPointF(24, 26), QPointF(24, 29));
  // With the round-capped pen, a single point shows as a dot.
  p.drawPoint(QPointF(24, 34));
}

void DrawAbout(QPainter& p) {
  p.drawEllipse(QRectF(8, 8, 32, 32));
  p.drawPoint(QPointF(24, 15));
  p.drawLine(QPointF(24, 21), QPointF(24, 33));
}

void DrawExit(QPainter& p) {
  // A power symbol: a broken ring and a bar.
  p.drawArc(QRectF(10, 12, 28, 28), 120 * 16, 300 * 16);
  p.drawLine(QPointF(24, 8), QPointF(24, 24));
}

QPixmap Draw(ToolIcon icon, const QColor& colour) {
  QPixmap pixmap(kSize, kSize);
  // A new QPixmap's contents are undefined, so it is cleared before drawing.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case ToolIcon::LoadFiles:
      DrawPage(p);
      break;
    case ToolIcon::LoadFolders:
      DrawFolder(p);
      break;
    case ToolIcon::ClearList:
      DrawClearList(p);
      break;
    case ToolIcon::Start:
      DrawStart(p);
      break;
    case ToolIcon::Stop:
      DrawStop(p);
      break;
    case ToolIcon::Zip:
      DrawZip(p);
      break;
    case ToolIcon::LoadProfile:
      DrawProfile(p, false);
      break;
    case ToolIcon::SaveProfile:
      DrawProfile(p, true);
      break;
    case ToolIcon::Help:
      DrawHelp(p);
      break;
    case ToolIcon::About:
      DrawAbout(p);
      break;
    case ToolIcon::Exit:
      DrawExit(p);
      break;
  }
  return pixmap;
}

}  // namespace

QIcon MakeToolIcon(ToolIcon icon) {
  QIcon result;
  // QIcon uses the Disabled pixmap for disabled buttons in place of deriving one from the white
  // drawing.
  result.addPixmap(Draw(icon, Qt::white), QIcon::Normal);
  result.addPixmap(Draw(icon, QColor(110, 150, 178)), QIcon::Disabled);
  return result;
}

}  // namespace scalvo
