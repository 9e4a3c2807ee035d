#include "services/templates/png.h"

#include <fcntl.h>
#include <spng.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/sys_error.h"

namespace kx::templates {
namespace {

struct CtxFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
struct BufferFree {
  void operator()(void* p) const { std::free(p); }
};

Result<std::unique_ptr<void, BufferFree>> encode(const Canvas& canvas, size_t& length) {
  std::unique_ptr<spng_ctx, CtxFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return fail("encode png: out of memory");
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // Frames are mostly transparent rows: no filtering and fast run-length deflate shrink
  // them almost as well as the slow settings, in a fraction of the time.
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, 3 /* Z_RLE */);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(canvas.width());
  ihdr.height = static_cast<uint32_t>(canvas.height());
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int err = spng_set_ihdr(ctx.get(), &ihdr)) return failf("encode png: {}", spng_strerror(err));
  const auto& pixels = canvas.pixels();
  if (int err = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
    return failf("encode png: {}", spng_strerror(err));
  int err = 0;
  std::unique_ptr<void, BufferFree> buffer(spng_get_png_buffer(ctx.get(), &length, &err));
  if (!buffer) return failf("encode png: {}", spng_strerror(err));
  return buffer;
}

}  // namespace

Result<std::string> encodePng(const Canvas& canvas) {
  size_t length = 0;
  auto png = TRY(encode(canvas, length));
  return std::string(static_cast<const char*>(png.get()), length);
}

Result<void> writePieces(const std::string& path, const std::vector<std::string>& pieces) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(fileError("open", path, errno));
  Result<void> written;
  for (const std::string& piece : pieces) {
    const char* p = piece.data();
    size_t length = piece.size();
    while (written && length > 0) {
      ssize_t n = ::write(fd, p, length);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        written = std::unexpected(fileError("write", path, errno));
        break;
      }
      p += n;
      length -= size_t(n);
    }
  }
  // A writing error outranks a closing error: it says why the file is bad.
  int closed = ::close(fd);
  int closeErr = errno;
  if (!written) return written;
  if (closed != 0) return std::unexpected(fileError("close", path, closeErr));
  return {};
}

Result<void> writePng(const Canvas& canvas, const std::string& path) {
  return writePieces(path, {TRY(encodePng(canvas))});
}

}  // namespace kx::templates
