// Hair chains carried on to the hair's real ends. The model's probability often fades before a
// hair's tip, on dark ground, or where the hair runs out of the frame, so its chain stops short
// and the repair leaves the rest of the hair. The scan still shows the hair there: a ridge of
// added density, of about the hair's width and darkness, standing above both sides. Each chain
// end is followed along that ridge, one pixel at a time, while it holds, up to the frame's edge.
#pragma once

#include <cstdint>
#include <vector>

#include "Conversion/LinearImage.h"
#include "Record/Spot.h"

namespace DustHairTips {

// Every chain of `finds` (spots normalised to `scan`, each chain's spots in order along it) with
// spots added at either end where the scan shows its hair running on. Single finds, and chains
// whose end the scan does not show as a clear hair, are left as they are. Spots keep their order,
// a chain's added spots going before or after its own.
void extend(std::vector<Spot>& finds, const LinearImage& scan);

}  // namespace DustHairTips
