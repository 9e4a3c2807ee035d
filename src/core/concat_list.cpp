/*
 * Exchanges the paths in a concat list for others. renameConcatFiles walks the list line by line,
 * decodes the path of a "file" line with unquotedToken, passes it to the callback and writes the
 * answer back through quoteConcatPath. The first error from decoding or renaming ends the run, and
 * no partial list is returned.
 */
#include "core/concat_list.h"

#include <fmt/format.h>

namespace kx {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The reader's token: up to the first unquoted blank; what follows must be blank.
Result<std::string> unquotedToken(std::string_view text) {
  std::string out;
  size_t i = 0;
  for (; i < text.size() && !isBlank(text[i]); ++i) {
    if (text[i] == '\\') {
      if (++i == text.size()) return fail("concat list: a path ends in a lone backslash");
      out += text[i];
    } else if (text[i] == '\'') {
      const size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return fail("concat list: a quoted path is not closed");
      out.append(text.substr(i + 1, close - i - 1));
      // Left on the closing quote; the loop's own step moves past it.
      i = close;
    } else {
      out += text[i];
    }
  }
  for (; i < text.size(); ++i) {
    if (!isBlank(text[i])) return fail("concat list: a file line holds more than a path");
  }
  if (out.empty()) return fail("concat list: a file line names no path");
  return out;
}

}  // namespace

std::string quoteConcatPath(std::string_view path) {
  std::string out = "'";
  // The path it's becomes 'it'\''s', which unquotedToken reads back as it's.
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Result<std::string> renameConcatFiles(std::string_view list,
                                      const std::function<Result<std::string>(const std::string&)>& rename) {
  std::string out;
  out.reserve(list.size());
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = list.size();
    std::string_view line = list.substr(start, end - start);
    size_t first = 0;
    while (first < line.size() && isBlank(line[first])) ++first;
    // A blank must follow the word, so "filename x" and a bare "file" are copied as they are.
    if (line.substr(first).starts_with("file") && first + 4 < line.size() && isBlank(line[first + 4])) {
      size_t path = first + 4;
      while (path < line.size() && isBlank(line[path])) ++path;
      const std::string renamed = TRY(rename(TRY(unquotedToken(line.substr(path)))));
      out += fmt::format("{}file {}", line.substr(0, first), quoteConcatPath(renamed));
    } else {
      out.append(line);
    }
    if (!last) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace kx
