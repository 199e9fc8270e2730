// The pens the overlays stroke their marks with.
#pragma once

#include <QColor>
#include <QPen>

// A solid pen with round caps and joins, so that a lone point strokes a disc.
inline QPen roundPen(const QColor& colour, double width) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}
