// Measures the film on a decoded scan: samples an inset region at a stride set by the sample
// budget, turns each sample into optical densities, drops samples far denser than the film base
// (film-holder edges) and takes per-channel percentiles. The sampling pass runs in parallel over
// rows; the per-channel steps run as three parallel iterations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Conversion/FilmAnalysis.h"
#include "Conversion/LinearImage.h"
#include "Record/ConversionSettings.h"
#include "Record/NormRect.h"

namespace Analyzer {

// Reads analysisInset, blackClip, whiteClip and mode. The crop is (0, 0, 1, 1) and autoCropped
// false; the conversion driver fills them in. Never fails: a region without a finite pixel gives
// samples 0, dMin (0, 0, 0), dMax (1, 1, 1) and baseTransmission (0, 0, 0).
FilmAnalysis analyze(const LinearImage& image, const ConversionSettings& settings,
                     int64_t maxSamples);
// The same, leaving out bare light: samples whose luminance density lies below bareLightBelow
// count nowhere, not even in baseTransmission. On negatives the samples within two pixels of
// them (a stride, where that is coarser) count in no percentile either: a downscaled scan mixes
// the light into the film there.
// Where no sample is that thin, the measurement is exactly analyze's.
FilmAnalysis analyze(const LinearImage& image, const ConversionSettings& settings,
                     int64_t maxSamples, double bareLightBelow);
// The same of Geometry::straightenAndCrop(scan, angle, rect), exactly, but turning only the
// pixels it samples instead of cutting the whole region out first.
FilmAnalysis analyze(const LinearImage& scan, double angle, const NormRect& rect,
                     const ConversionSettings& settings, int64_t maxSamples,
                     double bareLightBelow);

// The film base measured on clear film: each channel's median density over the pixels of the
// areas (within the image), sampled at one stride set by the budget, luminance for
// black-and-white negatives as in analyze. The median, not a low percentile: the clear film is
// flat, and its edges beside sprocket holes may hold a few pixels of bare light. None with fewer
// than 100 finite samples.
std::optional<std::array<double, 3>> filmBase(const LinearImage& image,
                                              const std::vector<PixelRect>& areas,
                                              const ConversionSettings& settings,
                                              int64_t maxSamples);
// The same with the areas on the image straightened by angle, turning only the pixels it
// samples.
std::optional<std::array<double, 3>> filmBase(const LinearImage& image, double angle,
                                              const std::vector<PixelRect>& areas,
                                              const ConversionSettings& settings,
                                              int64_t maxSamples);

// The dense end of a picture measured alike at every size: each channel's whiteClip percentile
// over the mean densities of a fixed grid of cells (cellsOnLongSide on the long side of the
// region analysisInset leaves, as analyze measures), not over single pixels, whose extremes
// (grain, sharp detail) a smaller image smooths away. Each cell's mean is taken over pixels
// sampled at one stride set by the budget. None when no cell holds a finite sample.
std::optional<std::array<double, 3>> denseEnd(const LinearImage& image,
                                              const ConversionSettings& settings,
                                              int64_t cellsOnLongSide, int64_t maxSamples);
// The same over rect of the image straightened by angle (as analyze measures a cut), with the
// cells' bounds at the exact fractions of the frame where they fall: pixels a bound cuts count in
// part, so every size's cells cover the same parts of the picture.
std::optional<std::array<double, 3>> denseEnd(const LinearImage& image, double angle,
                                              const NormRect& rect,
                                              const ConversionSettings& settings,
                                              int64_t cellsOnLongSide, int64_t maxSamples);

}  // namespace Analyzer
