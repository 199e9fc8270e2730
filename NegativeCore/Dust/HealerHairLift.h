// Lifting a hair of partly transparent dust off the picture under it: a hair adds about one
// density along its whole length, so taking that density off each pixel by how much of it the
// hair covers gives back the picture under it, an edge or a line it crosses and the grain
// included, where a fill across the hair can only guess them.
#pragma once

#include <array>
#include <vector>

#include "Dust/HealerSteps.h"

namespace Healer {

// The pixels of a chain's repair as the lift reads them, one entry a repair pixel.
struct HairPixels {
  std::vector<Point> centre;                 // the pixel's centre, image pixels
  std::vector<double> along;                 // how far along the chain's path it lies
  std::vector<char> hair;                    // the hair's own dark pixels
  std::array<std::vector<float>, 3> level;   // by channel, log10, signed so dust lowers it
  std::array<std::vector<float>, 3> darkBy;  // by channel, how much darker than the picture
                                             // closed over the hair (log10)
};

// Per repair pixel: whether the lift answers for it, and the density to take off it by channel
// (log10; 0 for a pixel beside the hair, which stays as it is).
struct HairLift {
  std::vector<char> lifted;
  std::array<std::vector<float>, 3> density;
  std::array<float, 3> full{};  // the hair's own density by channel, where it covers a pixel whole
};

// Fits the hair's middle line and width stretch by stretch, and its one density, from how the
// repair's pixels darken across it. Stretches where the hair is too dense to see through, uneven,
// or the fit fails are left out (nothing lifted there); nothing at all is lifted for a hair that
// darkens the channels unevenly or is opaque.
HairLift liftHair(const HairPixels& pixels);

}  // namespace Healer
