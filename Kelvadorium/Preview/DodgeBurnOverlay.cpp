/*
 * Draws the dodge and burn shapes of the selected item's layers over the preview and turns
 * left-button drags into new brush strokes, gradients, pin moves or removals. currentShapes
 * rebuilds the shapes in overlay points only when the layers, the selected layer, the mapping
 * frame or the size changed, and each rebuild also invalidates layer_, the cached picture that
 * paint draws them in. Live work is painted on top afresh each frame. A press stores pressedAt_,
 * and move and release act only while it is held; the first dragChanged fixes mode_ for the drag,
 * and dragEnded clears every piece of drag state before it tells the model what changed.
 */
#include "Preview/DodgeBurnOverlay.h"

#include <QApplication>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Model/AppModel.h"
#include "Preview/MarkGeometry.h"
#include "Preview/OverlayPens.h"

namespace {

// A press this close to a linear or radial pin grabs it, and radialHits counts anything this near
// the centre as a hit.
constexpr double pinReach = 10;
constexpr double pinSize = 12;
// How far in overlay points a removal click may land from a brush line, a gradient guide or an
// ellipse rim and still hit it.
constexpr double removalReach = 8;
// Drags no longer than this add no gradient, and radialRadii also uses it as the smallest axis it
// keeps apart from the other.
constexpr double shortestGradient = 6;
constexpr double unselectedOpacity = 0.3;
constexpr double gradientOpacity = 0.8;
constexpr double brushOpacity = 0.7;

QColor shapeColour(bool dodge) { return dodge ? QColor(Qt::yellow) : QColor(Qt::cyan); }

// A dashed pen whose dashes measure `on` and `off` overlay points; the pen counts in widths.
QPen dashedPen(const QColor& colour, double width, double on, double off) {
  // Qt reads the dash pattern in pen widths, so lengths in points are divided by the width: width
  // 1.5 with on 6 gives 4 widths.
  QPen pen(colour, width, Qt::CustomDashLine, Qt::FlatCap);
  pen.setDashPattern({on / width, off / width});
  return pen;
}

QPainterPath brushPath(const std::vector<QPointF>& points) {
  // Needs at least one point; shapes() drops strokes with none and paintLive calls it only with
  // two or more.
  QPainterPath path(points.front());
  if (points.size() == 1) {
    // Round caps on a tiny segment make a dot.
    path.lineTo(points.front() + QPointF(0.01, 0));
  }
  for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  return path;
}

// The coloured rim of a painted band, one hairline on each side, its inside erased: paint it in
// a group of its own.
void paintBrushOutline(QPainter& p, const DodgeBurnOverlay::Brush& brush, const QColor& colour,
                       double z) {
  // The wide stroke is 2/z wider than the band, and erasing the band's own width with
  // DestinationOut leaves a rim 1/z thick on each side; the mode goes back to SourceOver so later
  // drawing is not erased.
  const QPainterPath path = brushPath(brush.points);
  p.strokePath(path, roundPen(colour, 2 * brush.radius + 2 / z));
  p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  p.strokePath(path, roundPen(Qt::black, 2 * brush.radius));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void paintLinearGuides(QPainter& p, const DodgeBurnOverlay::Linear& linear, const QColor& colour,
                       QSizeF size, double z) {
  const QPointF v = linear.b - linear.a;
  // Floored so that a == b does not divide by zero.
  const double length = std::max(std::hypot(v.x(), v.y()), 0.001);
  // A unit normal to a→b scaled by width plus height, so the guides run past the overlay's edges
  // at any angle.
  const QPointF across = (size.width() + size.height()) * QPointF(-v.y() / length, v.x() / length);
  p.setBrush(Qt::NoBrush);
  p.setPen(roundPen(colour, 1.5 / z));
  // A solid guide through a, a dashed one through b, a faint line between them and a dot marking
  // a.
  p.drawLine(linear.a - across, linear.a + across);
  p.setPen(dashedPen(colour, 1.5 / z, 6, 4));
  p.drawLine(linear.b - across, linear.b + across);
  p.save();
  p.setOpacity(p.opacity() * 0.6);
  p.setPen(roundPen(colour, 1 / z));
  p.drawLine(linear.a, linear.b);
  p.restore();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(linear.a, 3.5, 3.5);
}

// The small symbol at a radial's centre: a dashed ring when it acts outside, a dot otherwise.
void paintRadialGlyph(QPainter& p, QPointF c, bool outside, const QColor& colour) {
  constexpr double glyphRadius = 4;
  if (outside) {
    p.setBrush(Qt::NoBrush);
    p.setPen(dashedPen(colour, 1, 1.5, 1.2));
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
  }
  p.drawEllipse(c, glyphRadius, glyphRadius);
}

void paintRadial(QPainter& p, const DodgeBurnOverlay::Radial& radial, const QColor& colour,
                 double z) {
  p.setBrush(Qt::NoBrush);
  p.setPen(roundPen(colour, 1.5 / z));
  p.drawEllipse(radial.c, radial.rx, radial.ry);
  p.setPen(dashedPen(colour, 1 / z, 5, 4));
  // The dashed inner ellipse marks the feather: rx 50 with inner 0.9 draws radius 45; each
  // diameter is floored at one point.
  p.drawEllipse(radial.c, std::max(1.0, 2 * radial.rx * radial.inner) / 2,
                std::max(1.0, 2 * radial.ry * radial.inner) / 2);
  paintRadialGlyph(p, radial.c, radial.outside, colour);
}

void paintPin(QPainter& p, QPointF at, bool selected, double z) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(at, pinSize / 2, pinSize / 2);
  p.setBrush(selected ? QApplication::palette().color(QPalette::Highlight) : QColor(Qt::gray));
  p.drawEllipse(at, 3.0, 3.0);
  p.save();
  p.setOpacity(p.opacity() * 0.6);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 1 / z));
  p.drawEllipse(at, pinSize / 2, pinSize / 2);
  p.restore();
}

// Where a shape's drawing lies, in overlay points, for the scratch image of its group.
QRectF boundsOf(const DodgeBurnOverlay::Geo& geo, QSizeF size, double z) {
  if (const auto* brush = std::get_if<DodgeBurnOverlay::Brush>(&geo)) {
    // The rim stroke reaches 1/z past the band, so 2/z covers it.
    const double reach = brush->radius + 2 / z;
    return brushPath(brush->points).boundingRect().adjusted(-reach, -reach, reach, reach);
  }
  if (const auto* radial = std::get_if<DodgeBurnOverlay::Radial>(&geo)) {
    // Radii are floored at 6 so a tiny ellipse still gets room for its centre glyph.
    const double rx = std::max(radial->rx, 6.0) + 2 / z;
    const double ry = std::max(radial->ry, 6.0) + 2 / z;
    return QRectF(radial->c - QPointF(rx, ry), radial->c + QPointF(rx, ry));
  }
  // The guides cross the whole overlay.
  return QRectF(QPointF(0, 0), size);
}

void paintShape(QPainter& p, const DodgeBurnOverlay::Shape& shape, QSizeF size, double z) {
  const QColor colour = shapeColour(shape.dodge);
  const double selectedOpacity = shape.selected ? 1 : unselectedOpacity;
  const bool brush = std::holds_alternative<DodgeBurnOverlay::Brush>(shape.geo);
  // Each shape paints in its own group at the combined opacity, which keeps the brush outline's
  // erase from cutting into shapes beneath it.
  OverlayLayer::group(
      p, boundsOf(shape.geo, size, z), selectedOpacity * (brush ? brushOpacity : gradientOpacity),
      [&](QPainter& inner) {
        if (const auto* b = std::get_if<DodgeBurnOverlay::Brush>(&shape.geo)) {
          paintBrushOutline(inner, *b, colour, z);
        } else if (const auto* l = std::get_if<DodgeBurnOverlay::Linear>(&shape.geo)) {
          paintLinearGuides(inner, *l, colour, size, z);
        } else {
          paintRadial(inner, std::get<DodgeBurnOverlay::Radial>(shape.geo), colour, z);
        }
      });
}

bool radialHits(const DodgeBurnOverlay::Radial& radial, QPointF q) {
  const QPointF d = q - radial.c;
  if (std::hypot(d.x(), d.y()) <= pinReach) return true;
  // s is the point's radius in ellipse units, 1 on the rim; scaling |s − 1| by the shorter radius
  // gives a distance: rx = ry = 40 and q 45 from the centre give s = 1.125 and 40 × 0.125 = 5, a
  // hit. The radii are floored at 1 so the division stays finite.
  const double s = std::hypot(d.x() / std::max(radial.rx, 1.0), d.y() / std::max(radial.ry, 1.0));
  return std::min(radial.rx, radial.ry) * std::abs(s - 1) <= removalReach;
}

bool linearHits(const DodgeBurnOverlay::Linear& linear, QPointF q) {
  const QPointF v = linear.b - linear.a;
  const double length = std::max(std::hypot(v.x(), v.y()), 0.001);
  // The first two terms measure q's distance from the guide lines through a and through b, which
  // are perpendicular to a→b; the third is the distance from the segment itself.
  return std::abs(QPointF::dotProduct(q - linear.a, v)) / length <= removalReach ||
         std::abs(QPointF::dotProduct(q - linear.b, v)) / length <= removalReach ||
         MarkGeometry::distanceToSegment(q, linear.a, linear.b) <= removalReach;
}

const DodgeBurnStroke* strokeOf(const LocalLayer& layer, const Uuid& id) {
  // Linear search by id; the pointer stays valid only while that layer's shapes are unchanged.
  const auto found = std::find_if(layer.shapes.begin(), layer.shapes.end(),
                                  [&](const DodgeBurnStroke& s) { return s.id == id; });
  return found == layer.shapes.end() ? nullptr : &*found;
}

// The stroke with this id among the layers.
const DodgeBurnStroke* strokeOf(const std::vector<LocalLayer>& layers, const Uuid& id) {
  for (const LocalLayer& layer : layers) {
    if (const DodgeBurnStroke* stroke = strokeOf(layer, id)) return stroke;
  }
  return nullptr;
}

std::vector<QPointF> dividedBy(const std::vector<QPointF>& points, QSizeF size) {
  std::vector<QPointF> shares;
  shares.reserve(points.size());
  // Turns overlay points into shares of the overlay's size: (200, 150) in a 400 × 300 overlay
  // becomes (0.5, 0.5).
  for (const QPointF& p : points) shares.emplace_back(p.x() / size.width(), p.y() / size.height());
  return shares;
}

}  // namespace

DodgeBurnOverlay::DodgeBurnOverlay(AppModel& model) : model_(model) {
  // Rebuilding waits for the next paint, where currentShapes sees the new selected layer id.
  QObject::connect(&model_, &AppModel::selectedLayerIDChanged, &watch_, [this] { repaint(); });
}

std::vector<DodgeBurnOverlay::Shape> DodgeBurnOverlay::shapes(
    const std::vector<LocalLayer>& layers, const std::optional<Uuid>& selectedLayerID,
    const std::optional<PreviewMapping::Frame>& frame, QSizeF size) {
  std::vector<Shape> all;
  // Without a mapping frame no stored point can be placed, so nothing is drawn.
  if (!frame) return all;
  for (const LocalLayer& layer : layers) {
    if (!layer.visible) continue;
    // Exposure zero or above makes the layer's shapes dodge (yellow); below zero they burn (cyan).
    const bool dodge = layer.adjust.exposure >= 0;
    // With no layer selected, every shape counts as selected.
    const bool selected = !selectedLayerID || *selectedLayerID == layer.id;
    for (const DodgeBurnStroke& stroke : layer.shapes) {
      std::vector<QPointF> points;
      for (const auto& stored : stroke.points) {
        // Stored points that do not map into the overlay are dropped.
        if (auto p = MarkGeometry::overlayPoint(*frame, stored, size)) points.push_back(*p);
      }
      if (points.empty()) continue;
      // Brush{} only fills the slot until the switch below sets the real geometry.
      Shape shape{stroke.id, Brush{}, dodge, selected};
      switch (stroke.shape.value_or(DodgeShape::brush)) {
        case DodgeShape::linear:
          // The continue inside the switch skips this stroke in the loop, as do the later
          // continues when a length does not map.
          if (points.size() < 2) continue;
          shape.geo = Linear{points[0], points[1]};
          break;
        case DodgeShape::radial: {
          const auto rx =
              MarkGeometry::overlayLength(*frame, stroke.rx.value_or(stroke.radius), size);
          const auto ry =
              MarkGeometry::overlayLength(*frame, stroke.ry.value_or(stroke.radius), size);
          if (!rx || !ry) continue;
          // The negated test also sends NaN to 0.98; feather 0.3 gives inner 0.7, and feather
          // above 1 gives 0.
          const double inner = !(stroke.feather > 0.02) ? 0.98 : 1 - std::min(stroke.feather, 1.0);
          shape.geo = Radial{points[0], *rx, *ry, inner, stroke.invert.value_or(false)};
          break;
        }
        case DodgeShape::brush: {
          const auto radius = MarkGeometry::overlayLength(*frame, stroke.radius, size);
          if (!radius) continue;
          shape.geo = Brush{std::move(points), *radius};
          break;
        }
      }
      all.push_back(std::move(shape));
    }
  }
  return all;
}

std::optional<QPointF> DodgeBurnOverlay::pinOf(const Shape& shape) {
  // Only gradients have pins: a linear's midpoint and a radial's centre; brushes return none.
  if (const auto* linear = std::get_if<Linear>(&shape.geo)) return (linear->a + linear->b) / 2;
  if (const auto* radial = std::get_if<Radial>(&shape.geo)) return radial->c;
  return std::nullopt;
}

// The last shape in reach wins, since later shapes are drawn on top, but a selected one beats any
// unselected one.
std::optional<size_t> DodgeBurnOverlay::centrePinHit(const std::vector<Shape>& shapes, QPointF q) {
  std::optional<size_t> last;
  std::optional<size_t> lastSelected;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const auto pin = pinOf(shapes[i]);
    if (!pin || QLineF(*pin, q).length() > pinReach) continue;
    last = i;
    if (shapes[i].selected) lastSelected = i;
  }
  return lastSelected ? lastSelected : last;
}

double DodgeBurnOverlay::distanceToPolyline(const std::vector<QPointF>& points, QPointF q) {
  return MarkGeometry::distanceToPolyline(q, points);
}

bool DodgeBurnOverlay::removalHits(const Shape& shape, QPointF q) {
  if (const auto* brush = std::get_if<Brush>(&shape.geo)) {
    return distanceToPolyline(brush->points, q) <= std::max(brush->radius, removalReach);
  }
  if (const auto* radial = std::get_if<Radial>(&shape.geo)) return radialHits(*radial, q);
  return linearHits(std::get<Linear>(shape.geo), q);
}

std::optional<size_t> DodgeBurnOverlay::removalHit(const std::vector<Shape>& shapes, QPointF q) {
  // First only selected shapes are tried, then all of them; each pass runs from last to first so
  // the topmost shape is hit first.
  for (bool selectedOnly : {true, false}) {
    for (size_t i = shapes.size(); i-- > 0;) {
      if ((!selectedOnly || shapes[i].selected) && removalHits(shapes[i], q)) return i;
    }
  }
  return std::nullopt;
}

DodgeBurnOverlay::DragMode DodgeBurnOverlay::firstMode(bool optionHeld, bool startsMove,
                                                       DodgeShape tool, bool brushOnly) {
  // Option means removal, which is decided at release; a pin grabbed at the press moves it;
  // otherwise the tool chooses, and a gradient tool draws only when the model reports the selected
  // layer as brush-only.
  if (optionHeld) return DragMode::blocked;
  if (startsMove) return DragMode::move;
  if (tool == DodgeShape::brush) return DragMode::paint;
  return brushOnly ? DragMode::gradient : DragMode::blocked;
}

DodgeBurnOverlay::EndAction DodgeBurnOverlay::endAction(DragMode taken, bool optionHeld) {
  // A move ends by selecting the moved stroke's layer even with option held; option read at
  // release removes, even when it was not held at the press.
  if (taken == DragMode::move) return EndAction::selectLayer;
  if (optionHeld) return EndAction::remove;
  if (taken == DragMode::blocked) return EndAction::nothing;
  return EndAction::add;
}

double DodgeBurnOverlay::pointSpacing(double brushRadius) {
  // Points are kept at least 2 apart, or 0.3 of the radius when that is more: radius 20 gives 6.
  return std::max(2.0, 0.3 * brushRadius);
}

std::optional<QPointF> DodgeBurnOverlay::radialRadii(QPointF d) {
  // The negated test also rejects NaN; d = (4, 4) is only 5.66 long and gives nothing.
  if (!(std::hypot(d.x(), d.y()) > shortestGradient)) return std::nullopt;
  double rx = std::abs(d.x());
  double ry = std::abs(d.y());
  // A nearly flat drag becomes a circle: d = (30, 3) gives radii (30, 30). When both are short but
  // d is long enough, as with (5, 5), rx takes ry and both stay 5.
  if (rx < shortestGradient) {
    rx = ry;
  } else if (ry < shortestGradient) {
    ry = rx;
  }
  return QPointF(rx, ry);
}

QColor DodgeBurnOverlay::toolColour(const LocalLayer* selectedLayer) {
  // No selected layer, or exposure zero, positive or NaN, gives the dodge colour.
  return shapeColour(!selectedLayer || !(selectedLayer->adjust.exposure < 0));
}

const std::vector<LocalLayer>& DodgeBurnOverlay::selectedLayers() const {
  // The static empty vector keeps the returned reference valid when no item is selected.
  static const std::vector<LocalLayer> none;
  const auto index = model_.selectedIndex();
  return index ? model_.items()[*index].settings.layers : none;
}

const std::vector<DodgeBurnOverlay::Shape>& DodgeBurnOverlay::currentShapes(QSizeF size) {
  const std::vector<LocalLayer>& layers = selectedLayers();
  const auto frame = model_.mappingFrame();
  // shapesOf_ holds a copy of the layers, compared by value, so any edit to a stroke forces a
  // rebuild.
  if (!shapesValid_ || shapesSize_ != size || shapesSelected_ != model_.selectedLayerID() ||
      !MarkGeometry::sameFrame(shapesFrame_, frame) || shapesOf_ != layers) {
    shapesOf_ = layers;
    shapesSelected_ = model_.selectedLayerID();
    shapesFrame_ = frame;
    shapesSize_ = size;
    shapes_ = shapes(layers, shapesSelected_, frame, size);
    shapesValid_ = true;
    // The cached picture holds the old shapes, so it has to be redrawn.
    layer_.invalidate();
  }
  return shapes_;
}

double DodgeBurnOverlay::brushRadius(QSizeF size) const {
  return size.width() * model_.previewLength(model_.dodgeSize());
}

void DodgeBurnOverlay::paint(QPainter& painter, const OverlayFrame& frame) {
  const QSizeF size = frame.size;
  // Floored so 1/z pen widths stay finite; a zoom change redraws the cached picture because every
  // width depends on z.
  const double z = std::max(frame.zoom, 0.01);
  const std::vector<Shape>& all = currentShapes(size);
  if (layerZoom_ != z) layer_.invalidate();
  layerZoom_ = z;
  painter.setRenderHint(QPainter::Antialiasing);
  layer_.draw(painter, size, [&](QPainter& p) {
    for (const Shape& shape : all) paintShape(p, shape, size, z);
    for (const Shape& shape : all) {
      if (const auto pin = pinOf(shape)) paintPin(p, *pin, shape.selected, z);
    }
  });
  // Live drawing is clipped to the overlay, while the cached shapes are not.
  painter.setClipRect(QRectF(QPointF(0, 0), size));
  paintLive(painter, size, z);
}

void DodgeBurnOverlay::paintLive(QPainter& painter, QSizeF size, double z) {
  const DodgeShape tool = model_.dodgeShape();
  const auto selectedIndex = model_.selectedLayerIndex();
  const QColor colour =
      toolColour(selectedIndex ? &selectedLayers()[static_cast<size_t>(*selectedIndex)] : nullptr);
  const double r = brushRadius(size);
  // A stroke being painted shows as a 0.35-opacity band once it has two points.
  if (tool == DodgeShape::brush && stroke_.size() >= 2) {
    painter.save();
    painter.setOpacity(0.35);
    painter.strokePath(brushPath(stroke_), roundPen(colour, 2 * r));
    painter.restore();
  }
  if (dragStart_ && dragNow_ && mode_ == DragMode::gradient) {
    painter.save();
    if (tool == DodgeShape::linear) {
      paintLinearGuides(painter, Linear{*dragStart_, *dragNow_}, colour, size, z);
    } else {
      // Feather is a percentage here: 50 gives 1 − (0.49 + 0.02) = 0.49, the same 0.02 to 1 range
      // that shapes() reads.
      const double inner = 1 - (model_.dodgeFeather() / 100 * 0.98 + 0.02);
      const Radial radial{*dragStart_, std::abs(dragNow_->x() - dragStart_->x()),
                          std::abs(dragNow_->y() - dragStart_->y()), inner, model_.dodgeOutside()};
      paintRadial(painter, radial, colour, z);
    }
    painter.restore();
  }
  // The brush ring is hidden over a pin, where a press would move the pin; shapes_ is the cache
  // from this frame's currentShapes call.
  if (hover_ && tool == DodgeShape::brush && !centrePinHit(shapes_, *hover_)) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1 / z));
    painter.drawEllipse(*hover_, r, r);
  }
}

void DodgeBurnOverlay::press(const OverlayPointer& pointer) {
  // The press counts as the drag's first change, so its mode is fixed before the pointer moves.
  if (!(pointer.buttons & Qt::LeftButton)) return;
  pressedAt_ = pointer.point;
  dragChanged(pointer);
}

void DodgeBurnOverlay::move(const OverlayPointer& pointer) {
  if (pressedAt_) dragChanged(pointer);
}

void DodgeBurnOverlay::release(const OverlayPointer& pointer) {
  if (pressedAt_) dragEnded(pointer);
}

void DodgeBurnOverlay::hover(const OverlayPointer& pointer) {
  hover_ = pointer.point;
  repaint();
}

void DodgeBurnOverlay::hoverEnd() {
  hover_.reset();
  repaint();
}

void DodgeBurnOverlay::dragChanged(const OverlayPointer& pointer) {
  const QSizeF size = pointer.frame.size;
  const QPointF start = *pressedAt_;
  const QPointF location = pointer.point;
  // The hover follows the drag so the brush ring tracks the pointer.
  hover_ = location;
  if (!mode_) {
    const bool option = optionHeld(pointer.modifiers);
    if (!option) {
      const std::vector<Shape>& all = currentShapes(size);
      // Only the press point is tested for a pin, and only when option is up; a move starts only
      // if both the image point and the stroke are found.
      if (const auto hit = centrePinHit(all, start)) {
        const auto s = model_.imagePoint(start.x() / size.width(), start.y() / size.height());
        const DodgeBurnStroke* stroke = strokeOf(selectedLayers(), all[*hit].id);
        if (s && stroke) moving_ = Moving{stroke->id, stroke->points, *s};
      }
    }
    mode_ = firstMode(option, moving_.has_value(), model_.dodgeShape(),
                      model_.selectedLayerIsBrushOnly());
  }
  switch (*mode_) {
    case DragMode::paint:
      if (stroke_.empty()) stroke_.push_back(start);
      // The press point seeds the stroke, and a new point is added only once it is more than
      // pointSpacing from the last one.
      if (QLineF(stroke_.back(), location).length() > pointSpacing(brushRadius(size))) {
        stroke_.push_back(location);
      }
      break;
    case DragMode::gradient:
      dragStart_ = start;
      dragNow_ = location;
      break;
    case DragMode::move:
      if (const auto p =
              model_.imagePoint(location.x() / size.width(), location.y() / size.height())) {
        // Each change offsets the stroke's original points by the total image-space translation
        // since the press, so repeated changes never add up.
        model_.dragStroke(moving_->id, moving_->original, p->x() - moving_->start.x(),
                          p->y() - moving_->start.y());
      }
      break;
    case DragMode::blocked:
      break;
  }
  repaint();
}

void DodgeBurnOverlay::dragEnded(const OverlayPointer& pointer) {
  const QSizeF size = pointer.frame.size;
  const QPointF start = *pressedAt_;
  const QPointF end = pointer.point;
  // A stroke with fewer than two points is dropped before the end point is added, so a click
  // without a move stores just the end, a single dot.
  std::vector<QPointF> points = stroke_.size() < 2 ? std::vector<QPointF>{} : stroke_;
  points.push_back(end);
  const DragMode taken = mode_.value_or(DragMode::blocked);
  // The id is copied before moving_ is cleared below.
  const std::optional<Uuid> movedID = moving_ ? std::optional(moving_->id) : std::nullopt;
  // All drag state is cleared before the model is changed, so any repaint those changes cause sees
  // no running drag.
  stroke_.clear();
  dragStart_.reset();
  dragNow_.reset();
  mode_.reset();
  moving_.reset();
  pressedAt_.reset();
  repaint();

  switch (endAction(taken, optionHeld(pointer.modifiers))) {
    case EndAction::selectLayer:
      // Selects the layer that holds the moved stroke.
      for (const LocalLayer& layer : selectedLayers()) {
        if (movedID && strokeOf(layer, *movedID)) {
          model_.setSelectedLayerID(layer.id);
          break;
        }
      }
      return;
    case EndAction::remove:
      // currentShapes has just refreshed shapes_, so the returned index points into it.
      if (const auto hit = removalHit(currentShapes(size), end)) {
        const Uuid id = shapes_[*hit].id;
        model_.editSelected([&](ConversionSettings& s) { AppModel::removeStroke(s, id); });
      }
      return;
    case EndAction::nothing:
      return;
    case EndAction::add:
      break;
  }
  const QPointF d = end - start;
  const double w = size.width();
  const double h = size.height();
  switch (model_.dodgeShape()) {
    case DodgeShape::brush:
      model_.addBrushStroke(dividedBy(points, size));
      break;
    case DodgeShape::linear:
      // Only drags longer than shortestGradient add a linear gradient.
      if (std::hypot(d.x(), d.y()) > shortestGradient) {
        model_.addLinearGradient(QPointF(start.x() / w, start.y() / h),
                                 QPointF(end.x() / w, end.y() / h));
      }
      break;
    case DodgeShape::radial:
      if (const auto radii = radialRadii(d)) {
        // Both radii are given as shares of the overlay width, the same unit brushRadius uses.
        model_.addRadialGradient(QPointF(start.x() / w, start.y() / h), radii->x() / w,
                                 radii->y() / w);
      }
      break;
  }
}
