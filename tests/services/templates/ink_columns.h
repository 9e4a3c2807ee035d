#pragma once
// Columns of a drawing that hold ink, as the text tests compare them.

#include <algorithm>
#include <vector>

namespace kx::templates {

inline int firstInk(const std::vector<bool>& ink) {
  return static_cast<int>(std::find(ink.begin(), ink.end(), true) - ink.begin());
}
inline int lastInk(const std::vector<bool>& ink) {
  return static_cast<int>(ink.rend() - std::find(ink.rbegin(), ink.rend(), true)) - 1;
}

// The share of the inked columns of part that the whole also inks.
inline double sharedInk(const std::vector<bool>& part, const std::vector<bool>& whole) {
  int inPart = 0, shared = 0;
  for (size_t x = 0; x < part.size(); ++x) {
    inPart += part[x];
    shared += part[x] && whole[x];
  }
  return inPart ? double(shared) / inPart : 0;
}

}  // namespace kx::templates
