// The grey steps of a print of a whole scan, read at their middles: how far the channels spread
// on the greyest of them, whether thinner steps print darker, and the thinnest step's print.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Print/PrintImage.h"
#include "Record/NormRect.h"

struct GreySteps {
  double spread = 0;                // the largest channel spread of a step's mean print value
  bool ordered = true;              // thinner steps print darker
  std::array<double, 3> darkest{};  // the print of the thinnest step
  std::vector<std::array<double, 3>> means;  // every step's print, in the order given
};

// steps, thinnest first, lie in the scan straightened by angle, whose print this is (unturned,
// uncropped): the middle of each is carried back into it.
GreySteps readGreySteps(const PrintImage& print, const std::vector<NormRect>& steps, double angle);
