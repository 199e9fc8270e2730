/*
 * Reads each step rectangle of a print by carrying its centre from the straightened scan back into
 * the unturned print and averaging a small square of pixels there. The steps' means are kept in
 * the order given, with the first one also kept as the darkest. Each step widens the largest
 * channel spread when it can, and its grey level is checked against the step before it.
 */
#include "TestSupport/GreySteps.h"

#include <algorithm>

#include "Conversion/Geometry.h"

GreySteps readGreySteps(const PrintImage& print, const std::vector<NormRect>& steps,
                        double angle) {
  GreySteps greys;
  double previous = -1;
  const double width = double(print.width), height = double(print.height);
  for (size_t k = 0; k < steps.size(); ++k) {
    const NormRect& r = steps[k];
    const NormPoint middle =
        unstraightenedPoint(print.width, print.height, r.x + r.w / 2, r.y + r.h / 2, angle);
    const auto cx = int64_t(middle.x * width), cy = int64_t(middle.y * height);
    // The half side is an eighth of the patch width, at least 2, so a 120-pixel-wide patch is read
    // over a 31 × 31 square.
    const int64_t half = std::max<int64_t>(2, int64_t(r.w * width / 8));
    std::array<double, 3> mean{};
    int64_t count = 0;
    for (int64_t y = cy - half; y <= cy + half; ++y)
      for (int64_t x = cx - half; x <= cx + half; ++x, ++count)
        for (int c = 0; c < 3; ++c) mean[size_t(c)] += print.row(y)[3 * x + c];
    for (double& m : mean) m /= double(count);
    if (k == 0) greys.darkest = mean;
    greys.means.push_back(mean);
    const auto [low, high] = std::minmax_element(mean.begin(), mean.end());
    greys.spread = std::max(greys.spread, *high - *low);
    const double level = (mean[0] + mean[1] + mean[2]) / 3;
    // The comparison is <=, so two equal levels count as unordered; previous starts at −1, so the
    // first step always passes.
    if (level <= previous) greys.ordered = false;
    previous = level;
  }
  return greys;
}
