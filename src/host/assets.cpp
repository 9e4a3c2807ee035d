/*
 * Serves files linked into the program as GLib resources. A lookup first makes sure the resource
 * bundle is registered, then returns a view straight into its static data, so page bytes are not
 * copied here. Page requests go through a stricter path, which checks the URL, maps it under the
 * page root and adds a content type taken from the extension.
 */
#include "host/assets.h"

#include <gio/gio.h>

#include <array>
#include <mutex>
#include <utility>

extern "C" void kadrilux_register_resource(void);

namespace kx::assets {
namespace {

constexpr std::string_view kPageRoot = "/kadrilux/dist";

void registerOnce() {
  static std::once_flag once;
  std::call_once(once, [] { kadrilux_register_resource(); });
}

// Compares suffixes case-sensitively, so "/a.JS" falls through to the binary type. Order is free:
// "x.woff2" does not end with ".woff".
std::string contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  }};
  for (auto [ext, type] : types) {
    if (path.ends_with(ext)) return std::string(type);
  }
  return "application/octet-stream";
}

// Looks at whole segments: "/a/../b" is refused, while "/a..b" passes. A NUL is refused because
// the lookup takes a C string and would stop there.
bool escapesTree(std::string_view path) {
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "." || part == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> embedded(std::string_view resourcePath) {
  registerOnce();
  std::string key(resourcePath);
  GBytes* bytes = g_resources_lookup_data(key.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  // Resource data is static and lives as long as the program; drop only our reference.
  std::string_view view(static_cast<const char*>(data), size);
  g_bytes_unref(bytes);
  return view;
}

Result<void> checkPageTree() {
  if (!embedded(std::string(kPageRoot) + "/index.html")) {
    return fail("open frontend/dist: file does not exist");
  }
  return {};
}

std::optional<Asset> pageFile(std::string_view urlPath) {
  if (urlPath.empty() || urlPath.front() != '/' || escapesTree(urlPath)) return std::nullopt;
  std::string path = urlPath == "/" ? "/index.html" : std::string(urlPath);
  // Directories have no index of their own; only "/" was mapped above.
  if (path.back() == '/') return std::nullopt;
  auto bytes = embedded(std::string(kPageRoot) + path);
  if (!bytes) return std::nullopt;
  return Asset{*bytes, contentTypeFor(path)};
}

}  // namespace kx::assets
