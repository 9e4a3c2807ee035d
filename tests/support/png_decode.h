#pragma once
// PNGs decoded back to 8-bit RGBA with libspng, to compare what an encoder wrote with the
// pixels it was given.

#include <spng.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::test {

// The pixels of one PNG of that size; nothing when it does not decode.
inline std::optional<std::vector<uint8_t>> decodePng(std::string_view png, int width, int height) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  std::vector<uint8_t> decoded(size_t(width) * height * 4);
  int err = spng_decode_image(ctx, decoded.data(), decoded.size(), SPNG_FMT_RGBA8, 0);
  spng_ctx_free(ctx);
  if (err != 0) return std::nullopt;
  return decoded;
}

// The pictures of PNGs written one after another, in order, up to the first that does not decode.
inline std::vector<std::vector<uint8_t>> decodePngs(std::string_view bytes, int width, int height) {
  std::vector<std::vector<uint8_t>> pictures;
  static constexpr std::string_view kEnd("IEND\xae\x42\x60\x82", 8);
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find(kEnd, start);
    if (end == std::string_view::npos) break;
    end += kEnd.size();
    auto decoded = decodePng(bytes.substr(start, end - start), width, height);
    if (!decoded) break;
    pictures.push_back(std::move(*decoded));
    start = end;
  }
  return pictures;
}

}  // namespace kx::test
