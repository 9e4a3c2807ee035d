/*
 * Parses the page's one-line filter text into the dialog's list: parts are cut at "|", each is
 * split at its first "(" into a name and a pattern list, and the list is cut into single patterns.
 */
#include "services/video/dialog_filters.h"

#include "core/text.h"

namespace kx {
namespace {

// The dialog takes patterns one by one where the page writes them separated by spaces or ";".
std::vector<std::string> splitPatterns(std::string_view list) {
  std::vector<std::string> patterns;
  size_t start = 0;
  // Runs one step past the end so the last pattern is closed too; the size test comes first, so
  // list[i] is not read there.
  for (size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ' ' || list[i] == ';') {
      // Neighbouring separators, as in "*.png; *.jpg", leave an empty stretch, which is dropped.
      if (i > start) patterns.emplace_back(list.substr(start, i - start));
      start = i + 1;
    }
  }
  return patterns;
}

}  // namespace

std::vector<FileFilter> parseDialogFilters(std::string_view filters) {
  std::vector<FileFilter> parsed;
  size_t start = 0;
  while (start <= filters.size()) {
    size_t bar = filters.find('|', start);
    std::string_view part = trimAsciiSpace(filters.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    // Without another bar, start must pass size(), since the loop still runs when they are equal.
    start = bar == std::string_view::npos ? filters.size() + 1 : bar + 1;
    if (part.empty()) continue;
    size_t open = part.find('(');
    if (open == std::string_view::npos) continue;
    std::string_view name = trimAsciiSpace(part.substr(0, open));
    std::string_view list = trimAsciiSpace(part.substr(open + 1));
    if (list.ends_with(')')) list.remove_suffix(1);
    parsed.push_back(FileFilter{std::string(name), splitPatterns(trimAsciiSpace(list))});
  }
  return parsed;
}

}  // namespace kx
