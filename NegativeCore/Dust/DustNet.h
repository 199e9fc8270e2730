// The dust network run by the library's own layers: a four-level U-Net of 3 × 3 convolutions
// with ReLU, 2 × 2 max-pooling, 1 × 1 projections upsampled and joined to the level above, and a
// 1 × 1 head with a sigmoid. The weights come from the model file (see DustModel); a model file
// of another shape is not run here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Dust/DustNetLayers.h"

namespace DustNet {

// The convolutions in the model file's order: the stem's two, the down path's seven (one at
// the first level, two below), then for each level from the deepest up its projection and, above
// the first level, the convolution of the joined maps; last the head's two.
struct Weights {
  std::vector<DustNetLayers::Convolution> convolutions;
};

// Whether the weights have the network's shape: eighteen convolutions of these sides whose
// channels follow each other, one output at the end.
bool fits(const Weights& weights);

// The feature maps of one pass, kept between passes so a thread allocates them once.
struct Workspace {
  DustNetLayers::Planes input, stem, features[5], inner[5], pooled[5];
};

// One pass over a plane of rows × columns values, both multiples of 16: the probabilities, as
// many. The weights must fit.
std::vector<float> run(const Weights& weights, Workspace& work, const std::vector<float>& plane,
                       int64_t rows, int64_t columns);

}  // namespace DustNet
