#pragma once
// Right-to-left and mixed lines: the embedding level of every code point of a paragraph,
// and the order in which runs of levels are shown.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::templates {

// The code points of UTF-8 text, U+FFFD for each byte that does not decode.
std::u32string codePoints(std::string_view utf8);

// Which way a paragraph runs: as its first strong letter does; left to right without one.
enum class Flow { leftToRight, rightToLeft };
Flow paragraphFlow(std::string_view utf8);

// One level per code point. Without a flow the text is a paragraph of its own; a line cut
// from a longer paragraph takes that paragraph's flow, so its neutrals and numbers settle
// as they would in the whole.
std::vector<int> embeddingLevels(const std::u32string& text, std::optional<Flow> flow = {});

// The visual order (left to right) of items with the given levels in logical order: every
// maximal sequence at or above each odd-or-higher level is reversed, highest level first.
std::vector<size_t> visualOrder(const std::vector<int>& levels);

// Words of one line (logical order, from the line's text) in the order they are shown.
std::vector<size_t> wordsInVisualOrder(const std::vector<std::string>& words, std::optional<Flow> flow = {});

}  // namespace kx::templates
