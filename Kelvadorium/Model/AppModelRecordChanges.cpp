// Record changes of the editing tools: the few changes of a record that run inside settings
// edits, and removing one repair.
#include <algorithm>

#include "Model/AppModel.h"

namespace {

// The sign is checked before the cast, so a negative index cannot wrap to a large value. For
// example, size 3 with index -1 or 3 gives false.
bool validIndex(size_t size, int index) { return index >= 0 && static_cast<size_t>(index) < size; }

}  // namespace

// The selected repair is matched through repairID. It is removed by its spot id, and the selection
// is cleared; false means nothing was removed.
bool AppModel::deleteSelectedRepair() {
  const auto index = selectedIndex();
  if (!selectedRepair_ || !index) return false;
  const auto& spots = items_[*index].settings.spots;
  const auto found = std::find_if(spots.begin(), spots.end(), [&](const Spot& spot) {
    return repairID(spot) == *selectedRepair_;
  });
  if (found == spots.end()) return false;
  removeRepair(found->id);
  setSelectedRepair(std::nullopt);
  return true;
}

void AppModel::removeRepair(const Uuid& spotID) {
  const auto index = selectedIndex();
  if (!index) return;
  const auto& spots = items_[*index].settings.spots;
  const auto found =
      std::find_if(spots.begin(), spots.end(), [&](const Spot& spot) { return spot.id == spotID; });
  if (found == spots.end()) return;
  // A spot in a group takes its whole group with it; an ungrouped spot goes alone. The removal
  // runs through editSelected, like any other settings edit.
  const std::optional<Uuid> group = found->group;
  editSelected([&](ConversionSettings& s) {
    std::erase_if(
        s.spots, [&](const Spot& spot) { return group ? spot.group == group : spot.id == spotID; });
  });
}

// Out-of-range layer or shape indices leave the settings unchanged.
void AppModel::applyStrokeInvert(ConversionSettings& settings, int layer, int shape, bool invert) {
  if (!validIndex(settings.layers.size(), layer)) return;
  auto& shapes = settings.layers[static_cast<size_t>(layer)].shapes;
  if (!validIndex(shapes.size(), shape)) return;
  shapes[static_cast<size_t>(shape)].invert = invert;
}

void AppModel::appendRedEye(ConversionSettings& settings, double radius, double x, double y) {
  // The stored order is id, x, y, radius, while the parameters arrive as radius, x, y.
  settings.redEyes.push_back(RedEye{Uuid::random(), x, y, radius});
}

void AppModel::zeroLayerAdjust(ConversionSettings& settings, int layer) {
  if (!validIndex(settings.layers.size(), layer)) return;
  settings.layers[static_cast<size_t>(layer)].adjust = LocalAdjustment{};
}
