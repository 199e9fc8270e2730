#include "Dust/DustNetLayers.h"

#include <algorithm>

#include "Support/LargePages.h"
#include "Support/ParallelFor.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Dust/DustNetLayers.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#ifndef KV_DUST_NET_LAYERS_JOBS
#define KV_DUST_NET_LAYERS_JOBS
namespace DustNetLayers {

// One convolution over rows, in plain pointers for the vector code.
struct ConvolutionJob {
  const float* const* channels;  // each input channel's storage
  int64_t inputs, inStride;
  int64_t side;
  const float* packed;  // see pack()
  const float* bias;
  int64_t outputs;
  bool relu;
  float* out;  // the output's storage
  int64_t outPlane, outStride;
  int64_t columns;
};

// The head over rows: a hidden 1 × 1 layer, ReLU, one output, sigmoid.
struct HeadJob {
  const float* const* channels;
  int64_t inputs, stride;
  const float* packed;  // the hidden layer, see pack()
  const float* bias;
  int64_t hidden;
  const float* last;  // the last layer's weights, one per hidden output
  float lastBias;
  float* out;
  int64_t columns;
};

// Outputs are computed in blocks of 8, then 4, then 1: a block's sums stay in registers while
// each input value is loaded once for all of them.
inline int64_t blockAt(int64_t first, int64_t outputs) {
  const int64_t left = outputs - first;
  return left >= 8 ? 8 : (left >= 4 ? 4 : 1);
}

}  // namespace DustNetLayers
#endif

HWY_BEFORE_NAMESPACE();
namespace DustNetLayers {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// With 32 vector registers two vectors of columns share each weight: twice the sums in
// registers, half the weight loads. Each sum adds its terms in the same order either way.
#if HWY_TARGET <= HWY_AVX3
constexpr int wideVectors = 2;
#else
constexpr int wideVectors = 1;
#endif

// Sums of the outputs o0 … o0 + B − 1 at columns x … x + X · lanes − 1 of storage offset
// `offset`, acc[v · B + o] for vector v and output o.
template <int K, int B, int X = 1, class D, class V = hn::Vec<D>>
HWY_INLINE void sums(D d, const float* const* channels, int64_t inputs, int64_t stride,
                     int64_t offset, const float* weights, V* acc) {
  const auto lanes = static_cast<int64_t>(hn::Lanes(d));
  for (int64_t c = 0; c < inputs; ++c) {
    const float* base = channels[c] + offset;
    for (int ky = 0; ky < K; ++ky) {
      for (int kx = 0; kx < K; ++kx, weights += B) {
        V v[X];
        for (int k = 0; k < X; ++k) v[k] = hn::LoadU(d, base + ky * stride + kx + k * lanes);
        for (int o = 0; o < B; ++o) {
          const V w = hn::Set(d, weights[o]);
          for (int k = 0; k < X; ++k) acc[k * B + o] = hn::MulAdd(w, v[k], acc[k * B + o]);
        }
      }
    }
  }
}

template <int K, int B>
HWY_INLINE void convolveBlock(const ConvolutionJob& job, int64_t y, int64_t o0) {
  const hn::ScalableTag<float> d;
  using V = hn::Vec<decltype(d)>;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  const float* weights = job.packed + o0 * job.inputs * K * K;
  // A 3 × 3 window starts one row and column before the output's position inside the border.
  const int64_t rowOffset = K == 3 ? y * job.inStride : (y + 1) * job.inStride + 1;
  float* row = job.out + o0 * job.outPlane + (y + 1) * job.outStride + 1;
  int64_t x = 0;
  for (; wideVectors > 1 && x + wideVectors * lanes <= job.columns; x += wideVectors * lanes) {
    V acc[wideVectors * B];
    for (int k = 0; k < wideVectors; ++k)
      for (int o = 0; o < B; ++o) acc[k * B + o] = hn::Set(d, job.bias[o0 + o]);
    sums<K, B, wideVectors>(d, job.channels, job.inputs, job.inStride, rowOffset + x, weights, acc);
    for (int k = 0; k < wideVectors; ++k)
      for (int o = 0; o < B; ++o) {
        const V v = job.relu ? hn::Max(acc[k * B + o], hn::Zero(d)) : acc[k * B + o];
        hn::StoreU(v, d, row + o * job.outPlane + x + k * lanes);
      }
  }
  for (; x < job.columns; x += lanes) {
    V acc[B];
    for (int o = 0; o < B; ++o) acc[o] = hn::Set(d, job.bias[o0 + o]);
    sums<K, B>(d, job.channels, job.inputs, job.inStride, rowOffset + x, weights, acc);
    const int64_t rest = job.columns - x;
    for (int o = 0; o < B; ++o) {
      const V v = job.relu ? hn::Max(acc[o], hn::Zero(d)) : acc[o];
      float* target = row + o * job.outPlane + x;
      if (rest >= lanes)
        hn::StoreU(v, d, target);
      else
        hn::BlendedStore(v, hn::FirstN(d, static_cast<size_t>(rest)), d, target);
    }
  }
}

template <int K>
HWY_INLINE void convolveRow(const ConvolutionJob& job, int64_t y) {
  for (int64_t o0 = 0; o0 < job.outputs;) {
    const int64_t block = blockAt(o0, job.outputs);
    if (block == 8)
      convolveBlock<K, 8>(job, y, o0);
    else if (block == 4)
      convolveBlock<K, 4>(job, y, o0);
    else
      convolveBlock<K, 1>(job, y, o0);
    o0 += block;
  }
}

void ConvolveRows(const ConvolutionJob& job, int64_t begin, int64_t end) {
  for (int64_t y = begin; y < end; ++y) {
    if (job.side == 3)
      convolveRow<3>(job, y);
    else
      convolveRow<1>(job, y);
  }
}

template <int B, class D, class V = hn::Vec<D>>
HWY_INLINE V headBlock(D d, const HeadJob& job, int64_t offset, int64_t o0, V logit) {
  V acc[B];
  for (int o = 0; o < B; ++o) acc[o] = hn::Set(d, job.bias[o0 + o]);
  sums<1, B>(d, job.channels, job.inputs, job.stride, offset, job.packed + o0 * job.inputs, acc);
  for (int o = 0; o < B; ++o)
    logit = hn::MulAdd(hn::Set(d, job.last[o0 + o]), hn::Max(acc[o], hn::Zero(d)), logit);
  return logit;
}

void HeadRows(const HeadJob& job, int64_t begin, int64_t end) {
  const hn::ScalableTag<float> d;
  using V = hn::Vec<decltype(d)>;
  const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
  const V one = hn::Set(d, 1.0f);
  for (int64_t y = begin; y < end; ++y) {
    for (int64_t x = 0; x < job.columns; x += lanes) {
      const int64_t offset = (y + 1) * job.stride + 1 + x;
      V logit = hn::Set(d, job.lastBias);
      for (int64_t o0 = 0; o0 < job.hidden;) {
        const int64_t block = blockAt(o0, job.hidden);
        if (block == 8)
          logit = headBlock<8>(d, job, offset, o0, logit);
        else if (block == 4)
          logit = headBlock<4>(d, job, offset, o0, logit);
        else
          logit = headBlock<1>(d, job, offset, o0, logit);
        o0 += block;
      }
      const V p = hn::Div(one, hn::Add(one, hn::Exp(d, hn::Neg(logit))));
      float* target = job.out + y * job.columns + x;
      const int64_t rest = job.columns - x;
      if (rest >= lanes)
        hn::StoreU(p, d, target);
      else
        hn::BlendedStore(p, hn::FirstN(d, static_cast<size_t>(rest)), d, target);
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace DustNetLayers
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace DustNetLayers {

HWY_EXPORT(ConvolveRows);
HWY_EXPORT(HeadRows);

namespace {

// The widest vector any target uses, in floats: rows are padded so a last partial vector
// reads inside the storage.
constexpr int64_t widestLanes = 16;

// Weights regrouped by output block (see blockAt): for the block starting at output o0, at
// o0 · inputs · side², input by input and tap by tap, the block's outputs side by side.
std::vector<float> pack(const Convolution& conv) {
  const int64_t taps = conv.side * conv.side;
  std::vector<float> packed(conv.weights.size());
  for (int64_t o0 = 0; o0 < conv.outputs;) {
    const int64_t block = blockAt(o0, conv.outputs);
    float* target = packed.data() + o0 * conv.inputs * taps;
    for (int64_t c = 0; c < conv.inputs; ++c)
      for (int64_t t = 0; t < taps; ++t)
        for (int64_t o = 0; o < block; ++o)
          *target++ = conv.weights[((o0 + o) * conv.inputs + c) * taps + t];
    o0 += block;
  }
  return packed;
}

std::vector<const float*> channelsOf(std::initializer_list<const Planes*> inputs) {
  std::vector<const float*> channels;
  for (const Planes* planes : inputs)
    for (int64_t c = 0; c < planes->channels; ++c)
      channels.push_back(planes->values.data() + c * planes->planeSize());
  return channels;
}

}  // namespace

void Planes::reshape(int64_t newChannels, int64_t newRows, int64_t newColumns) {
  channels = newChannels;
  rows = newRows;
  columns = newColumns;
  stride = (columns + 2 + widestLanes - 1) / widestLanes * widestLanes + widestLanes;
  // Old values need not be kept: new storage only when the old is too small, with room for
  // somewhat larger tiles, on huge pages (fresh pages' faults cost more than a layer's work).
  const auto needed = static_cast<size_t>(channels * planeSize());
  if (values.size() < needed) values = LargePages::fresh<float>(needed + needed / 8);
  for (int64_t c = 0; c < channels; ++c) {
    float* plane = values.data() + c * planeSize();
    std::fill(plane, plane + stride, 0.0f);
    std::fill(plane + (rows + 1) * stride, plane + (rows + 2) * stride, 0.0f);
    for (int64_t y = 1; y <= rows; ++y) {
      plane[y * stride] = 0.0f;
      std::fill(plane + y * stride + columns + 1, plane + (y + 1) * stride, 0.0f);
    }
  }
}

void convolve(const Convolution& conv, std::initializer_list<const Planes*> inputs, Planes& out,
              bool relu) {
  const Planes& first = **inputs.begin();
  const auto channels = channelsOf(inputs);
  const auto packed = pack(conv);
  out.reshape(conv.outputs, first.rows, first.columns);
  const ConvolutionJob job{channels.data(),   static_cast<int64_t>(channels.size()),
                           first.stride,      conv.side,
                           packed.data(),     conv.bias.data(),
                           conv.outputs,      relu,
                           out.values.data(), out.planeSize(),
                           out.stride,        out.columns};
  parallelForRows(out.rows, [&](int64_t begin, int64_t end) {
    HWY_DYNAMIC_DISPATCH(ConvolveRows)(job, begin, end);
  });
}

void maxPool(const Planes& in, Planes& out) {
  out.reshape(in.channels, in.rows / 2, in.columns / 2);
  parallelForRows(out.rows, [&](int64_t begin, int64_t end) {
    for (int64_t c = 0; c < out.channels; ++c) {
      for (int64_t y = begin; y < end; ++y) {
        const float* top = in.at(c, 2 * y, 0);
        const float* bottom = in.at(c, 2 * y + 1, 0);
        float* target = out.at(c, y, 0);
        for (int64_t x = 0; x < out.columns; ++x)
          target[x] = std::max(std::max(top[2 * x], top[2 * x + 1]),
                               std::max(bottom[2 * x], bottom[2 * x + 1]));
      }
    }
  });
}

void upsample(const Planes& in, Planes& out) {
  out.reshape(in.channels, in.rows * 2, in.columns * 2);
  parallelForRows(out.rows, [&](int64_t begin, int64_t end) {
    for (int64_t c = 0; c < out.channels; ++c) {
      for (int64_t y = begin; y < end; ++y) {
        const float* source = in.at(c, y / 2, 0);
        float* target = out.at(c, y, 0);
        for (int64_t x = 0; x < out.columns; ++x) target[x] = source[x / 2];
      }
    }
  });
}

void head(const Convolution& hidden, const Convolution& last,
          std::initializer_list<const Planes*> inputs, std::vector<float>& out) {
  const Planes& first = **inputs.begin();
  const auto channels = channelsOf(inputs);
  const auto packed = pack(hidden);
  out.resize(static_cast<size_t>(first.rows * first.columns));
  const HeadJob job{channels.data(),     static_cast<int64_t>(channels.size()),
                    first.stride,        packed.data(),
                    hidden.bias.data(),  hidden.outputs,
                    last.weights.data(), last.bias[0],
                    out.data(),          first.columns};
  parallelForRows(first.rows, [&](int64_t begin, int64_t end) {
    HWY_DYNAMIC_DISPATCH(HeadRows)(job, begin, end);
  });
}

}  // namespace DustNetLayers
#endif
