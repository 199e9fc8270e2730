// Near-opaque specks up to 12 px across on a negative's scan. Dust blocks light in every channel
// alike, so on the scan a speck is a few pixels far darker than a flat ground, by the same share
// in each channel. On a dense patch the print runs such a speck into its white, where the model
// cannot see it, while the scan still shows it clearly. Scene dots are larger, highlights and
// coloured dots do not darken every channel to near nothing, and edges, lines and texture cross the
// ring around a candidate. Where the print is nearly white, even dust passing well over a third of
// the light prints into it; there a speck with a flat core and a sharp rim is taken too, where a
// highlight rises softly to its peak, and one too small for a flat core by its sharp rim alone.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Conversion/LinearImage.h"
#include "Record/Spot.h"

namespace DustOpaque {

// Whether a place (normalised to the image) may hold a find.
using AcceptTest = std::function<bool(double x, double y)>;

// The specks found on a scan (linear RGBA): one spot each, normalised to the image (x·width,
// y·height, r times the long side), ordered by place. `accept` may be empty. Where `hides`
// (when given) says the print runs faint dust into white, specks passing up to 70 % of their
// ground's light are taken too.
std::vector<Spot> find(const LinearImage& scan, const AcceptTest& accept,
                       const AcceptTest& hides = {});

// Where the print (its luminance plane, kept alive by the caller) is nearly white around a place.
AcceptTest whiteOnPrint(const std::vector<float>& luma, int64_t width, int64_t height);

// `finds` with every speck of the scan that no find already covers added.
void addTo(std::vector<Spot>& finds, const LinearImage& scan, const AcceptTest& accept,
           const AcceptTest& hides = {});

// The same with specks already found on an image of width × height (the frame `finds` is
// normalised to); returns those a find already covers, left out.
std::vector<Spot> addUncovered(std::vector<Spot>& finds, std::vector<Spot> specks, int64_t width,
                               int64_t height);

}  // namespace DustOpaque
