/*
 * Paints one thumbnail cell with the caller's painter, and answers the two questions the views ask
 * about a cell. paint fills the square box from pictureBox and draws one of three things in it:
 * the fitted thumbnail from the ThumbPixmapCache, the failure sign, or the spinner at
 * look.spinnerPhase. It then lays the skipped badge, the check badge and the ring on top, and
 * draws the elided caption below the box. spins and toolTip read the same two fields that paint
 * tests first, so a spinning cell never has a tool tip. paint saves and restores the painter, so
 * one painter can serve many cells.
 */
#include "Sidebar/ThumbnailCell.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "Model/ImageItem.h"
#include "Sidebar/ThumbGrid.h"
#include "Sidebar/ThumbPixmapCache.h"
#include "ViewKit/NamedColours.h"
#include "ViewKit/TintedSymbol.h"

namespace ThumbnailCell {

// Rounded up to whole pixels: a font height of 13.2 gives 14.
double captionHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

QRectF pictureBox(const QRectF& frame) {
  // The box is as tall as the frame is wide, at the frame's top; paint puts the caption in
  // whatever is left of the frame below it.
  return {frame.left(), frame.top(), frame.width(), frame.width()};
}

namespace {

// The indeterminate indicator: twelve spokes, the brightest at the phase.
void paintSpinner(QPainter& painter, QPointF centre, double radius, int phase) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(Qt::white, std::max(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap);
  for (int i = 0; i < 12; ++i) {
    // Spoke i points i*30 degrees clockwise from the top, because the direction below is (sin,
    // -cos) with y growing down.
    const double angle = (i * 30.0) * std::numbers::pi / 180;
    // How many steps spoke i trails the phase, kept in 0..11 even when phase - i is negative:
    // phase 2 and spoke 5 give ((-3) % 12 + 12) % 12 = 9.
    const int age = ((phase - i) % 12 + 12) % 12;
    QColor colour = Qt::white;
    // The newest spoke has alpha 0.9, and each step older loses 0.07, floored at 0.15: age 9 gives
    // 0.27, and age 11 gives 0.13, which is raised to 0.15.
    colour.setAlphaF(std::max(0.15, 0.9 - age * 0.07));
    pen.setColor(colour);
    painter.setPen(pen);
    const QPointF direction(std::sin(angle), -std::cos(angle));
    // The spokes run from 45% of the radius out to the rim, so the centre stays empty.
    painter.drawLine(centre + direction * radius * 0.45, centre + direction * radius);
  }
  painter.restore();
}

// An eye struck through, in white on a black disc at 0.6: the scan is left out of Export All.
void paintSkippedBadge(QPainter& painter, QPointF centre, double size) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The disc reaches 4 px beyond the eye on every side.
  const double radius = size / 2 + 4;
  QColor disc = Qt::black;
  disc.setAlphaF(0.6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(disc);
  painter.drawEllipse(centre, radius, radius);
  // Each quadratic curve peaks at half its control offset, so the lens is 0.62 of its width tall
  // overall.
  const double w = size, h = size * 0.62;
  QPainterPath eye;
  eye.moveTo(centre.x() - w / 2, centre.y());
  eye.quadTo(centre.x(), centre.y() - h, centre.x() + w / 2, centre.y());
  eye.quadTo(centre.x(), centre.y() + h, centre.x() - w / 2, centre.y());
  eye.closeSubpath();
  painter.setBrush(Qt::white);
  painter.drawPath(eye);
  painter.setBrush(QColor(Qt::black));
  // The black pupil is cut into the white lens.
  painter.drawEllipse(centre, size * 0.17, size * 0.17);
  QPen slash(Qt::white, std::max(1.5, size / 9), Qt::SolidLine, Qt::RoundCap);
  painter.setPen(slash);
  // The slash runs from top-left to bottom-right across 85% of the badge square.
  painter.drawLine(centre + QPointF(-w / 2, -w / 2) * 0.85, centre + QPointF(w / 2, w / 2) * 0.85);
  painter.restore();
}

// A yellow warning sign: the scan's thumbnail could not be made. Kept per size, so repaints
// draw no vector image again (cells come in a few sizes; the GUI thread alone paints them).
void paintFailure(QPainter& painter, QPointF centre, double side, qreal scale) {
  // Images rather than pixmaps: a static outliving the application must hold no platform pixmap.
  static std::map<std::pair<int, qreal>, QImage> signs;
  // Sides are keyed after rounding, together with the device scale: sides of 24.0 and 24.4 at
  // scale 2 share one image.
  const int pixels = static_cast<int>(std::lround(side));
  const std::pair key{pixels, scale};
  auto found = signs.find(key);
  if (found == signs.end()) {
    // At 16 distinct sizes the whole cache is dropped rather than one entry; the signs are made
    // again on demand.
    if (signs.size() >= 16) signs.clear();
    found = signs
                .emplace(key, TintedSymbol::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                                   NamedColours::colour(NamedColour::yellow),
                                                   QSize(pixels, pixels), scale)
                                  .toImage())
                .first;
  }
  // The image is placed by the requested side, and pixels / 2.0 keeps the half pixel of an odd
  // side.
  painter.drawImage(QPointF(centre.x() - pixels / 2.0, centre.y() - pixels / 2.0), found->second);
}

// A white check on an accent disc: the scan is marked.
void paintCheckBadge(QPainter& painter, QPointF centre, double size, const QColor& accent) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = size / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  painter.drawEllipse(centre, radius, radius);
  // The stroke is an eighth of the badge size, and never thinner than 1.5.
  QPen check(Qt::white, std::max(1.5, size / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(check);
  painter.setBrush(Qt::NoBrush);
  QPainterPath mark;
  // The check's points are fractions of the size around the centre; for size 15 it runs from
  // (-3.9, 0.3) down to (-1.05, 3) and up to (4.05, -2.55).
  mark.moveTo(centre + QPointF(-0.26, 0.02) * size);
  mark.lineTo(centre + QPointF(-0.07, 0.2) * size);
  mark.lineTo(centre + QPointF(0.27, -0.17) * size);
  painter.drawPath(mark);
  painter.restore();
}

}  // namespace

// The spinner stops as soon as either a thumbnail or a failure is recorded.
bool spins(const ImageItem& item) { return !item.thumbnail && !item.thumbnailFailed; }

QString toolTip(const ImageItem& item) {
  // A failure counts only while there is no thumbnail, matching paint, which tests the thumbnail
  // first.
  return !item.thumbnail && item.thumbnailFailed ? QStringLiteral("Could not read this scan")
                                                 : QString();
}

void paint(QPainter& painter, const QRectF& frame, const ImageItem& item, bool selected,
           bool marked, const Look& look, ThumbPixmapCache& pixmaps) {
  const QRectF box = pictureBox(frame);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor backdrop = Qt::black;
  backdrop.setAlphaF(0.35);
  painter.setPen(Qt::NoPen);
  painter.setBrush(backdrop);
  // The 35% black backdrop is drawn under every state, so it shows around a thumbnail that does
  // not fill the box.
  painter.drawRoundedRect(box, 4, 4);

  if (item.thumbnail) {
    // The cache is asked for device pixels: a 100 px box at scale 2 asks for 200 by 200.
    const QSize pixels(static_cast<int>(std::lround(box.width() * look.scale)),
                       static_cast<int>(std::lround(box.height() * look.scale)));
    const QPixmap pixmap = pixmaps.fitted(item.thumbnail, pixels, look.scale);
    if (!pixmap.isNull()) {
      // deviceIndependentSize is in the painter's logical units, so the pixmap is centred in the
      // box whatever its ratio.
      const QSizeF shown = pixmap.deviceIndependentSize();
      const QPointF at(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2);
      // A skipped scan is dimmed; opacity goes back to 1 so the badges after it draw at full
      // strength.
      painter.setOpacity(item.skipped ? 0.35 : 1);
      painter.drawPixmap(at, pixmap);
      painter.setOpacity(1);
    }
  } else if (item.thumbnailFailed) {
    // A skipped scan's badge takes the centre; the sign then moves to the top-leading corner,
    // at the check badge's size, so it is still seen.
    if (item.skipped) {
      // 15 is the check badge's size. The sign sits 4 px in from the top-left, mirroring the check
      // at the top-right.
      constexpr double side = 15;
      paintFailure(painter, {box.left() + 4 + side / 2, box.top() + 4 + side / 2}, side,
                   look.scale);
    } else {
      // At most 24 px, or a third of a small box: a 60 px box gives 20.
      paintFailure(painter, box.center(), std::min(24.0, box.width() / 3), look.scale);
    }
  } else {
    // The spinner's radius is at most 10, or a sixth of the box width.
    paintSpinner(painter, box.center(), std::min(10.0, box.width() / 6), look.spinnerPhase);
  }
  // The eye badge is drawn over whichever of the three states was painted.
  if (item.skipped) paintSkippedBadge(painter, box.center(), std::min(16.0, box.width() / 4));
  if (marked) {
    constexpr double badge = 15;
    paintCheckBadge(painter, {box.right() - 4 - badge / 2, box.top() + 4 + badge / 2}, badge,
                    look.accent);
  }
  if (selected || marked) {
    QColor ring = look.accent;
    // Full accent for the selection; a cell that is only marked gets a 55% ring.
    if (!selected) ring.setAlphaF(0.55);
    constexpr double width = 2.5;
    painter.setPen(QPen(ring, width));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen so the 2.5 px stroke lies inside the box, with its corner radius
    // shrunk by the same 1.25.
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2),
                            5 - width / 2, 5 - width / 2);
  }

  const QRectF caption(frame.left(), box.bottom() + ThumbGrid::captionGap, frame.width(),
                       frame.bottom() - box.bottom() - ThumbGrid::captionGap);
  // decodeName turns the file name from the file system's 8-bit encoding into a QString.
  const QString name = QFile::decodeName(item.url.filename().c_str());
  painter.setFont(look.caption);
  painter.setPen(selected ? look.primary : look.secondary);
  const QString shown =
      QFontMetricsF(look.caption).elidedText(name, Qt::ElideMiddle, caption.width());
  painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
  painter.restore();
}

}  // namespace ThumbnailCell
