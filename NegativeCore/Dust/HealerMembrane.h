// The membrane through a repair's ring: the smoothest surface over a repair's pixels that keeps
// the known values round them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Healer {

// The smoothest surface through a box plane's known values (a membrane: each solved pixel the
// mean of its four neighbours), over the box pixels `unknown`. A neighbour counts when it is
// unknown or `known` (per box pixel); the rest (the box's border, pixels nobody vouches for) are
// left out, so the surface runs flat into them. Set up once for a repair's pixels, then solved
// per channel: `plane` holds the known values and, at the unknown pixels, the first guess, which
// a pixel cut off from every known one keeps.
class Membrane {
 public:
  Membrane(int64_t width, int64_t height, std::vector<int64_t> unknown,
           const std::vector<char>& known);
  void solve(float* plane) const;
  const std::vector<int64_t>& unknown() const { return unknown_; }

 private:
  std::vector<int64_t> unknown_;                // box indices, in order
  std::vector<std::array<int32_t, 4>> solved_;  // per unknown pixel: its unknown neighbours, or −1
  std::vector<std::array<int64_t, 4>> fixed_;   // per unknown pixel: its known neighbours, or −1
  std::vector<double> diagonal_;
  std::vector<char> held_;  // per unknown pixel: no known pixel reaches it
};

}  // namespace Healer
