// The dust network's layers on the CPU: 3 × 3 and 1 × 1 convolutions with zero padding and an
// optional ReLU, 2 × 2 max-pooling, nearest upsampling by two and the sigmoid head. Feature maps
// are planes of floats with a border of zeros, so a convolution reads its neighbours without a
// bounds check; the loops run over rows in parallel and across each row in SIMD lanes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace DustNetLayers {

// Feature maps: `channels` planes of rows × columns values, each stored with one row and one
// column of zeros on every side and its rows `stride` values apart.
struct Planes {
  int64_t channels = 0, rows = 0, columns = 0, stride = 0;
  std::vector<float> values;

  // Gives the maps this shape. The storage is kept when it is large enough (values may then
  // hold more than the maps) and only the borders are cleared: every layer writes every inside
  // value.
  void reshape(int64_t channels, int64_t rows, int64_t columns);
  int64_t planeSize() const { return (rows + 2) * stride; }
  // Value (row, column) of a channel, row and column counted inside the border.
  float* at(int64_t channel, int64_t row, int64_t column) {
    return values.data() + channel * planeSize() + (row + 1) * stride + column + 1;
  }
  const float* at(int64_t channel, int64_t row, int64_t column) const {
    return values.data() + channel * planeSize() + (row + 1) * stride + column + 1;
  }
};

// A convolution's weights, outputs × inputs × side × side as the model file holds them, and
// one bias per output.
struct Convolution {
  int64_t outputs = 0, inputs = 0, side = 0;
  std::vector<float> weights, bias;
};

// out = conv(the channels of `inputs` one after another), ReLU when asked. The inputs share
// one shape, out is given it with conv.outputs channels. side is 1 or 3.
void convolve(const Convolution& conv, std::initializer_list<const Planes*> inputs, Planes& out,
              bool relu);

// 2 × 2 max-pooling of maps with an even number of rows and columns.
void maxPool(const Planes& in, Planes& out);

// Nearest upsampling by two.
void upsample(const Planes& in, Planes& out);

// The head: ReLU(hidden 1 × 1) then the one-output 1 × 1 `last`, through a sigmoid into `out`
// (rows × columns values, no border).
void head(const Convolution& hidden, const Convolution& last,
          std::initializer_list<const Planes*> inputs, std::vector<float>& out);

}  // namespace DustNetLayers
