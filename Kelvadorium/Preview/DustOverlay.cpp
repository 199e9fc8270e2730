/*
 * Draws the model's dust candidates as marks on the picture and lets a click toggle whether a find
 * is kept. `finds` maps each candidate's spots into overlay points through the mapping frame, and
 * `currentFinds` caches that list, rebuilding it only when the candidates, frame or size change.
 * `paint` draws the list through a cached layer, which is invalidated whenever zoom, the kept set
 * or the hovered key changes. A left press records its point; on release, `pick` toggles the
 * nearest find unless the pointer moved more than `clickSlop` screen points. `hover` tracks the
 * nearest find's key and repaints only when it changes.
 */
#include "Preview/DustOverlay.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <limits>

#include "Model/AppModel.h"
#include "Model/DustFinds.h"
#include "Preview/MarkGeometry.h"
#include "Preview/OverlayPens.h"

namespace {

// A press and release further apart than this, in screen points, are a drag, not a click.
constexpr double clickSlop = 4;

// Finds that are not kept are red; kept finds are orange when faint and grey otherwise.
QColor colourOf(bool kept, bool faint) {
  if (!kept) return Qt::red;
  return faint ? QColor(255, 149, 0) : QColor(Qt::gray);
}

// A halo of width w along the find's path and a rim 0.75 / z wide along its outer edge.
void paintFind(QPainter& p, const DustOverlay::Find& find, const QColor& colour, bool hovered,
               bool kept, double z) {
  const double w = DustOverlay::haloWidth(find.radius, z);
  // Stroking at w + rim puts half of `rim` outside each side of the halo, which is the 0.75 / z
  // edge.
  const double rim = 1.5 / z;
  const double haloOpacity = hovered ? 0.35 : 0.15;
  const double rimOpacity = kept ? 0.6 : 1;
  // A lone point would give an empty path, so it is drawn as ellipses instead of strokes.
  if (find.points.size() == 1) {
    // A dot: the two strokes of the group are a disc and the ring left around it.
    const QPointF c = find.points.front();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.setOpacity(haloOpacity);
    p.drawEllipse(c, w / 2, w / 2);
    QPainterPath ring;
    // Odd-even filling makes the inner ellipse a hole, leaving only the band between radius w / 2
    // and (w + rim) / 2.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(c, (w + rim) / 2, (w + rim) / 2);
    ring.addEllipse(c, w / 2, w / 2);
    p.setOpacity(rimOpacity);
    p.fillPath(ring, colour);
    return;
  }
  QPainterPath path(find.points.front());
  for (size_t i = 1; i < find.points.size(); ++i) path.lineTo(find.points[i]);
  p.setOpacity(haloOpacity);
  p.strokePath(path, roundPen(colour, w));
  // Reset so the halo's opacity does not carry into the group, which is given `rimOpacity` itself.
  p.setOpacity(1);
  // Half the widest stroke; growing the path's bounds by it on every side covers the round caps
  // and joins.
  const double reach = (w + rim) / 2;
  OverlayLayer::group(p, path.boundingRect().adjusted(-reach, -reach, reach, reach), rimOpacity,
                      [&](QPainter& inner) {
                        inner.strokePath(path, roundPen(colour, w + rim));
                        // Erases the w-wide stroke from the wider one just drawn, so only the rim
                        // band of rim / 2 on each side of the halo stays.
                        inner.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                        inner.strokePath(path, roundPen(Qt::black, w));
                      });
}

}  // namespace

DustOverlay::DustOverlay(AppModel& model) : model_(model) {
  // `watch_` is the context object, so the connection ends when it is destroyed.
  QObject::connect(&model_, &AppModel::keptDustChanged, &watch_, [this] { repaint(); });
}

// Without a frame nothing can be placed, so the list is empty. Spots that map outside the picture
// are skipped, and the radius comes from the first spot that maps. For example, if a three-spot
// candidate's first spot is off the picture, its radius is taken from the second spot. A candidate
// keeps its place only if at least one spot maps and that spot's length maps too.
std::vector<DustOverlay::Find> DustOverlay::finds(const std::vector<std::vector<Spot>>& candidates,
                                                  const std::optional<PreviewMapping::Frame>& frame,
                                                  QSizeF size) {
  std::vector<Find> all;
  if (!frame) return all;
  for (const std::vector<Spot>& candidate : candidates) {
    Find find{DustFinds::candidateID(candidate), {}, 0};
    std::optional<double> radius;
    for (const Spot& spot : candidate) {
      const auto centre = MarkGeometry::overlayPoint(*frame, spot.x, spot.y, size);
      if (!centre) continue;
      if (find.points.empty()) radius = MarkGeometry::overlayLength(*frame, spot.r, size);
      find.points.push_back(*centre);
    }
    if (find.points.empty() || !radius) continue;
    find.radius = *radius;
    all.push_back(std::move(find));
  }
  return all;
}

// Distance to the closest point of the find's path. It is infinity for a find with no points,
// which `finds` never produces.
double DustOverlay::distance(const Find& find, QPointF p) {
  double nearest = std::numeric_limits<double>::infinity();
  for (const QPointF& point : find.points) nearest = std::min(nearest, QLineF(point, p).length());
  return nearest;
}

// Takes the find whose closest point is nearest, with ties going to the earlier one. It is
// accepted only within 2.2 × its radius or 8 screen points, whichever is larger. For example,
// radius 3 at zoom 2 gives max(6.6, 4) = 6.6 overlay points.
std::optional<size_t> DustOverlay::pick(const std::vector<Find>& finds, QPointF p, double zoom) {
  if (finds.empty()) return std::nullopt;
  size_t nearest = 0;
  double best = distance(finds[0], p);
  for (size_t i = 1; i < finds.size(); ++i) {
    const double d = distance(finds[i], p);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  // Zoom is floored at 0.01, so a zero zoom cannot divide by zero.
  const double tolerance = std::max(2.2 * finds[nearest].radius, 8 / std::max(zoom, 0.01));
  if (best <= tolerance) return nearest;
  return std::nullopt;
}

// A radius plus the larger of 60 % of it and 3 screen points, doubled. For example, radius 10 at
// zoom 1 gives 2 × (10 + 6) = 32, and radius 2 at zoom 1 gives 2 × (2 + 3) = 10.
double DustOverlay::haloWidth(double radius, double zoom) {
  return 2 * (radius + std::max(0.6 * radius, 3 / std::max(zoom, 0.01)));
}

const std::vector<DustOverlay::Find>& DustOverlay::currentFinds(QSizeF size) {
  const auto& candidates = model_.dustCandidates();
  const auto frame = model_.mappingFrame();
  // The candidates are copied into `findsOf_` so that later calls can compare against them by
  // value.
  if (!findsValid_ || findsSize_ != size || !MarkGeometry::sameFrame(findsFrame_, frame) ||
      findsOf_ != candidates) {
    findsOf_ = candidates;
    findsFrame_ = frame;
    findsSize_ = size;
    finds_ = finds(candidates, frame, size);
    findsValid_ = true;
    // New finds make any cached drawing of the old ones stale.
    layer_.invalidate();
  }
  return finds_;
}

void DustOverlay::paint(QPainter& painter, const OverlayFrame& frame) {
  const QSizeF size = frame.size;
  const double z = std::max(frame.zoom, 0.01);
  const std::vector<Find>& all = currentFinds(size);
  const std::set<Uuid>& kept = model_.keptDust();
  // The cached drawing depends on the zoom, the kept set and the hovered key as well as the finds.
  if (layerZoom_ != z || layerKept_ != kept || layerHover_ != hover_) layer_.invalidate();
  layerZoom_ = z;
  layerKept_ = kept;
  layerHover_ = hover_;
  painter.setRenderHint(QPainter::Antialiasing);
  layer_.draw(painter, size, [&](QPainter& p) {
    for (const Find& find : all) {
      const bool isKept = kept.count(find.key) > 0;
      // Faintness is asked only for kept finds; the rest are red regardless.
      const QColor colour = colourOf(isKept, isKept && model_.isFaintDust(find.key));
      // `paintFind` changes the pen, brush, opacity and composition state, so each find starts
      // from the same state.
      p.save();
      paintFind(p, find, colour, hover_ == find.key, isKept, z);
      p.restore();
    }
  });
}

void DustOverlay::press(const OverlayPointer& pointer) {
  // Cleared first so that a non-left press cannot leave an older point for the next release.
  pressedAt_.reset();
  if (pointer.buttons & Qt::LeftButton) pressedAt_ = pointer.point;
}

void DustOverlay::release(const OverlayPointer& pointer) {
  // Taking the point also clears it, so a release without a fresh press toggles nothing.
  const auto at = std::exchange(pressedAt_, std::nullopt);
  const double zoom = std::max(pointer.frame.zoom, 0.01);
  // The distance in overlay points times the zoom gives screen points. For example, 1.5 points at
  // zoom 3 is 4.5 > 4, which counts as a drag and is ignored.
  if (!at || QLineF(*at, pointer.point).length() * zoom > clickSlop) return;
  if (const auto picked = pick(currentFinds(pointer.frame.size), pointer.point, zoom)) {
    // The index refers to `finds_`, because `currentFinds` has just returned that same vector.
    model_.toggleKeptDust(finds_[*picked].key);
  }
}

void DustOverlay::hover(const OverlayPointer& pointer) {
  // The unclamped zoom is passed here because `pick` floors it itself.
  const auto picked = pick(currentFinds(pointer.frame.size), pointer.point, pointer.frame.zoom);
  const std::optional<Uuid> key = picked ? std::optional(finds_[*picked].key) : std::nullopt;
  // Repaints only when the hovered key actually changes, not on every move.
  if (key == hover_) return;
  hover_ = key;
  repaint();
}

void DustOverlay::hoverEnd() {
  if (!hover_) return;
  hover_.reset();
  repaint();
}
