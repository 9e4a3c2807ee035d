#pragma once
// Words as captions and headlines see them: separated by runs of Unicode white space.

#include <string>
#include <string_view>
#include <vector>

namespace kx::templates {

bool isWhiteSpace(int codePoint);
std::vector<std::string> splitWords(std::string_view text);

}  // namespace kx::templates
