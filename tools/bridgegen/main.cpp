// kadrilux-bridgegen --write FILE | --check FILE
// Writes the page's bridge types and call functions (app/page_api.h) into FILE, or checks
// that FILE holds exactly them. The build runs --check before the page is bundled, so a
// checked-in copy that differs from the backend's declarations fails the build; a fresh
// clone's `npm run build` and Vitest read the checked-in copy without any C++ build.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/page_api.h"

namespace {

// The first line where the two differ, 1-based; 0 when they are equal.
size_t firstDifferentLine(const std::string& a, const std::string& b) {
  std::istringstream left(a), right(b);
  std::string l, r;
  for (size_t line = 1;; ++line) {
    bool moreLeft = static_cast<bool>(std::getline(left, l));
    bool moreRight = static_cast<bool>(std::getline(right, r));
    if (!moreLeft && !moreRight) return 0;
    if (moreLeft != moreRight || l != r) return line;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string_view(argv[1]) != "--write" && std::string_view(argv[1]) != "--check")) {
    std::fprintf(stderr, "usage: kadrilux-bridgegen --write FILE | --check FILE\n");
    return 2;
  }
  const std::string path = argv[2];
  std::vector<std::string> problems;
  std::string text = kx::pageApiTypeScript(problems);
  for (const auto& problem : problems) std::fprintf(stderr, "kadrilux-bridgegen: %s\n", problem.c_str());
  if (!problems.empty()) return 1;

  if (std::string_view(argv[1]) == "--write") {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "kadrilux-bridgegen: cannot write %s\n", path.c_str());
      return 1;
    }
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (size_t line = firstDifferentLine(current, text)) {
    std::fprintf(stderr,
                 "%s:%zu: differs from what the backend declares (src/core/page_events.h, the services' "
                 "pageMethods()); `ninja -C build bridge-api` writes it again\n",
                 path.c_str(), line);
    return 1;
  }
  return 0;
}
