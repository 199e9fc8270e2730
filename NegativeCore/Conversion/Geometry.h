// Straightening and cropping: the mapping of normalised points between a scan and its
// straightened frame, and the engine's one resampling step. Angles are degrees, positive turning
// the picture clockwise as displayed, about the centre of the whole scan in pixels; rects are in
// normalised coordinates of the straightened frame, which has the scan's size.
#pragma once

#include <cstdint>

#include "Conversion/LinearImage.h"
#include "Record/NormRect.h"

// A point in normalised image coordinates.
struct NormPoint {
  double x = 0;
  double y = 0;

  friend bool operator==(const NormPoint&, const NormPoint&) = default;
};

// From the width × height scan into its frame straightened by angle.
NormPoint straightenedPoint(int64_t width, int64_t height, double x, double y, double angle);
// The inverse: from the straightened frame back into the scan.
NormPoint unstraightenedPoint(int64_t width, int64_t height, double x, double y, double angle);
// Whether a point of the width × height scan, straightened by angle, lies strictly inside rect.
bool isInsideCrop(int64_t width, int64_t height, double angle, NormPoint point,
                  const NormRect& rect);

namespace Geometry {

// Rotates the image by angle and cuts out rect (clamped to the frame, sides at least 0.02),
// resampling bilinearly; outside the scan the nearest edge pixel repeats. Below 0.001° the rect
// is copied without resampling, and the full rect gives back the input itself (no copy).
LinearImage straightenAndCrop(const LinearImage& image, double angle, const NormRect& rect);

// The pixels of the image that straightenAndCrop cuts out for rect.
PixelRect cutRect(const LinearImage& image, const NormRect& rect);

// An image and the angle its straightened frame is turned by, for a caller that reads only some
// pixels of that frame (a grid's sums, a measurement's samples): turning the whole frame first
// would cost more than the reading. The image must outlive it.
struct Straightening {
  const LinearImage* image = nullptr;
  bool turned = false;  // false below 0.001° or for an angle that is not finite, as for the cut
  float cosine = 1;
  float sine = 0;
};
Straightening straightening(const LinearImage& image, double angle);

// Pixels of a straightened frame that a reader walks: the first at `pixels`, each next one
// `apart` floats further.
struct PixelSpan {
  const float* pixels;
  int64_t apart;
};

// Pixels first, first + step, … (count of them, all inside the frame) of row y of the
// straightened frame, exactly as straightenAndCrop gives them. Unturned they are the image's own;
// turned they are resampled into scratch, which holds 4 × count floats.
PixelSpan straightenedRow(const Straightening& frame, int64_t y, int64_t first, int64_t step,
                          int64_t count, float* scratch);
// The same pixels of a plane of one value a pixel (row after row, the image's size), turned as
// the image is: each value resampled as straightenAndCrop resamples one channel. Into out.
void straightenedPlaneRow(const Straightening& frame, const float* plane, int64_t y, int64_t first,
                          int64_t count, float* out);

}  // namespace Geometry
