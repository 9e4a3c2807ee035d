#include "services/templates/png.h"

#include <fcntl.h>
#include <spng.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/sys.h"
#include "core/sys_error.h"

namespace kx::templates {
namespace {

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct BufferFree {
  void operator()(void* p) const { std::free(p); }
};

struct PngLayout {
  uint8_t bitDepth, colorType;
  bool thorough;  // deflate for size, not speed
};

Result<std::string> encode(std::string_view pixels, int width, int height, PngLayout layout) {
  std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return fail("encode png: out of memory");
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (!layout.thorough) {
    // Frames are mostly transparent rows: no filtering and fast run-length deflate shrink
    // them almost as well as the slow settings, in a fraction of the time.
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, 3 /* Z_RLE */);
  }
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = layout.bitDepth;
  ihdr.color_type = layout.colorType;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr)) return failf("encode png: {}", spng_strerror(err));
  if (int err = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
    return failf("encode png: {}", spng_strerror(err));
  int err = 0;
  size_t length = 0;
  std::unique_ptr<void, BufferFree> buffer(spng_get_png_buffer(ctx.get(), &length, &err));
  if (!buffer) return failf("encode png: {}", spng_strerror(err));
  return std::string(static_cast<const char*>(buffer.get()), length);
}

// Rows per band: a word's box spans a handful of bands, and the flush ending each band
// costs a few bytes.
constexpr int kBandRows = 16;

// One raw deflate stream, reset for every band.
class Deflater {
 public:
  // Z_RLE for encodePng's fast run-length matching; Z_DEFAULT_STRATEGY also finds the
  // repeats in colour pictures (emoji), whose neighbouring bytes differ.
  explicit Deflater(int strategy) {
    ok_ = deflateInit2(&z_, 1, Z_DEFLATED, -MAX_WBITS, 8, strategy) == Z_OK;
  }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Rows [y0, y1) of the canvas, each behind its "no filter" byte, flushed to a byte
  // boundary without ending the stream, so bands deflated apart join into one stream.
  Result<BandedPng::Band> band(const Canvas& canvas, int y0, int y1) {
    if (!ok_ || deflateReset(&z_) != Z_OK) return fail("encode png: deflate failed to start");
    static const Bytef kNoFilter = 0;
    const size_t rowBytes = size_t(canvas.width()) * 4;
    BandedPng::Band out;
    out.length = (rowBytes + 1) * size_t(y1 - y0);
    out.adler = adler32(0, nullptr, 0);
    // Deflated into a buffer kept between bands, then copied at its size: no band-sized
    // allocation and zeroing per band.
    scratch_.resize(std::max(scratch_.size(), size_t(deflateBound(&z_, out.length)) + 64));
    z_.next_out = reinterpret_cast<Bytef*>(scratch_.data());
    z_.avail_out = static_cast<uInt>(scratch_.size());
    for (int y = y0; y < y1; ++y) {
      const Bytef* row = canvas.pixels().data() + size_t(y) * rowBytes;
      out.adler = adler32(adler32(out.adler, &kNoFilter, 1), row, static_cast<uInt>(rowBytes));
      TRY_VOID(feed(&kNoFilter, 1, Z_NO_FLUSH));
      TRY_VOID(feed(row, rowBytes, y + 1 == y1 ? Z_SYNC_FLUSH : Z_NO_FLUSH));
    }
    out.deflated.assign(scratch_.data(), scratch_.size() - z_.avail_out);
    return out;
  }

 private:
  Result<void> feed(const Bytef* data, size_t size, int flush) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    do {
      if (z_.avail_out == 0) {
        const size_t used = scratch_.size();
        scratch_.resize(used * 2);
        z_.next_out = reinterpret_cast<Bytef*>(scratch_.data()) + used;
        z_.avail_out = static_cast<uInt>(scratch_.size() - used);
      }
      int err = deflate(&z_, flush);
      if (err != Z_OK && err != Z_BUF_ERROR) return failf("encode png: deflate error {}", err);
    } while (z_.avail_in > 0 || z_.avail_out == 0);
    return {};
  }

  z_stream z_{};
  bool ok_ = false;
  std::string scratch_;
};

void putBigEndian(std::string& out, uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

// A chunk's length, type and data are appended by the caller from `start` on; this adds its CRC.
void closeChunk(std::string& out, size_t start) {
  const uint32_t length = static_cast<uint32_t>(out.size() - start - 8);
  for (int i = 0; i < 4; ++i) out[start + i] = char(length >> (24 - 8 * i));
  const auto* typeAndData = reinterpret_cast<const Bytef*>(out.data() + start + 4);
  putBigEndian(out, static_cast<uint32_t>(crc32(0, typeAndData, static_cast<uInt>(out.size() - start - 4))));
}

size_t openChunk(std::string& out, const char* type) {
  const size_t start = out.size();
  out.append(4, '\0').append(type, 4);
  return start;
}

}  // namespace

Result<BandedPng> BandedPng::of(const Canvas& picture) {
  // Every frame carries the picture's bands, so a band that run-length matching barely
  // shrinks (colour pictures) is worth a second, slower try: the bytes saved are copied
  // and written once per frame.
  Deflater runs(Z_RLE), repeats(Z_DEFAULT_STRATEGY);
  std::vector<Band> bands;
  for (int y = 0; y < picture.height(); y += kBandRows) {
    const int y1 = std::min(picture.height(), y + kBandRows);
    Band band = TRY(runs.band(picture, y, y1));
    if (band.deflated.size() > band.length / 8) {
      Band other = TRY(repeats.band(picture, y, y1));
      if (other.deflated.size() < band.deflated.size()) band = std::move(other);
    }
    bands.push_back(std::move(band));
  }
  return BandedPng(picture.width(), picture.height(), std::move(bands));
}

Result<std::string> BandedPng::encode(const Canvas& frame, int top, int bottom) const {
  if (frame.width() != width_ || frame.height() != height_) return fail("encode png: the frame is not the picture's size");
  top = std::clamp(top, 0, height_);
  bottom = std::clamp(bottom, top, height_);
  const size_t first = size_t(top / kBandRows), last = top == bottom ? first : size_t((bottom - 1) / kBandRows) + 1;
  std::vector<Band> fresh;
  if (first < last) {
    Deflater deflater(Z_RLE);
    for (size_t i = first; i < last; ++i) {
      const int y0 = static_cast<int>(i) * kBandRows;
      fresh.push_back(TRY(deflater.band(frame, y0, std::min(height_, y0 + kBandRows))));
    }
  }
  auto bandAt = [&](size_t i) -> const Band& { return i >= first && i < last ? fresh[i - first] : bands_[i]; };

  size_t deflated = 0;
  for (size_t i = 0; i < bands_.size(); ++i) deflated += bandAt(i).deflated.size();
  std::string png;
  png.reserve(deflated + 128);
  png.append("\x89PNG\r\n\x1a\n", 8);
  size_t chunk = openChunk(png, "IHDR");
  putBigEndian(png, static_cast<uint32_t>(width_));
  putBigEndian(png, static_cast<uint32_t>(height_));
  png.append("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, deflate, no filtering, not interlaced
  closeChunk(png, chunk);
  chunk = openChunk(png, "IDAT");
  png.append("\x78\x01", 2);  // zlib header: deflate with a 32 KiB window, fastest level
  uLong adler = adler32(0, nullptr, 0);
  for (size_t i = 0; i < bands_.size(); ++i) {
    const Band& band = bandAt(i);
    png += band.deflated;
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
  }
  png.append("\x03\x00", 2);  // an empty last block with fixed codes ends the stream
  putBigEndian(png, static_cast<uint32_t>(adler));
  closeChunk(png, chunk);
  closeChunk(png, openChunk(png, "IEND"));
  return png;
}

Result<std::string> encodePng(const Canvas& canvas) {
  const auto& pixels = canvas.pixels();
  return encode({reinterpret_cast<const char*>(pixels.data()), pixels.size()}, canvas.width(), canvas.height(),
                {8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, false});
}

Result<std::string> encodeStillPng(std::string_view pixels, int width, int height, StillPixels kind) {
  return kind == StillPixels::kGray16 ? encode(pixels, width, height, {16, SPNG_COLOR_TYPE_GRAYSCALE, true})
                                      : encode(pixels, width, height, {8, SPNG_COLOR_TYPE_TRUECOLOR, true});
}

Result<void> writePieces(const std::string& path, const std::vector<std::string>& pieces) {
  Fd fd = TRY(sys::open(path, {.flags = O_WRONLY | O_CREAT | O_TRUNC, .mode = 0666}));
  for (const std::string& piece : pieces) TRY_VOID(sys::writeAll(fd.get(), piece, path));
  if (fd.closeNow() != 0) return std::unexpected(fileError("close", path, errno));
  return {};
}

Result<void> writePng(const Canvas& canvas, const std::string& path) {
  return writePieces(path, {TRY(encodePng(canvas))});
}

}  // namespace kx::templates
