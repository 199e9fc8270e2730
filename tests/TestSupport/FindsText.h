// Finds as text for comparing two runs exactly: every field of each spot to the last bit, but
// not the random ids; groups are numbered in order of first appearance.
#pragma once

#include <string>
#include <vector>

#include "Record/Spot.h"

std::string findsText(const std::vector<Spot>& finds);
