/*
 * Writes one line per spot in the given order, ten space-separated fields: the eight numbers, the
 * kind as an integer, then a group number, so two runs compare equal as text only when every field
 * matches bit for bit.
 */
#include "TestSupport/FindsText.h"

#include <cstdio>
#include <map>
#include <optional>

namespace {

// The %a format writes the exact binary value as a hexadecimal float, so any differing bit changes
// the text; an unset value becomes "-".
std::string number(const std::optional<double>& value) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%a", *value);
  return text;
}

}  // namespace

std::string findsText(const std::vector<Spot>& finds) {
  std::map<Uuid, size_t> groups;
  std::string text;
  for (const Spot& s : finds) {
    // emplace keeps an existing entry, so a group seen before reuses its number; a new group gets
    // groups.size() + 1, giving 1, 2, 3… in order of first appearance, and 0 means no group.
    const size_t group = s.group ? groups.emplace(*s.group, groups.size() + 1).first->second : 0;
    text += number(s.x) + ' ' + number(s.y) + ' ' + number(s.r) + ' ' + number(s.sx) + ' ' +
            number(s.sy) + ' ' + number(s.score) + ' ' + number(s.feather) + ' ' +
            number(s.opacity) + ' ' + (s.kind ? std::to_string(int(*s.kind)) : "-") + ' ' +
            std::to_string(group) + '\n';
  }
  return text;
}
