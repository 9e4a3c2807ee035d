/*
 * Hashes bytes with OpenSSL's SHA-256 and converts to and from base64. sha256Hex and sha256File
 * both take one Sha256 through the same order: the constructor starts the digest, update adds
 * bytes in any number of pieces, and finishHex ends it. Encoding is done by hand, while decoding
 * goes through EVP_DecodeBlock and then drops the padding.
 */
#include "core/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "core/files.h"
#include "core/sys.h"

namespace kx {

struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr); }
// Defaulted here, where State is complete: the header only declares it, and unique_ptr cannot
// delete an incomplete type.
Sha256::~Sha256() = default;
// Moving leaves the source with a null state_, so it must not be updated or finished afterwards.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

std::string Sha256::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  std::string hex;
  hex.reserve(size_t{length} * 2);
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finishHex();
}

Result<std::string> sha256File(const std::string& path) {
  Fd fd = TRY(sys::open(path, {.regularFileOnly = true}));
  Sha256 hasher;
  // Not zeroed: a small file touches only the pages it fills.
  constexpr size_t kBufferBytes = 1 << 20;
  auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.get(), kBufferBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fileError("read", path, errno));
    // Zero bytes read means end of file; an empty file thus gives the digest of no input.
    if (n == 0) break;
    hasher.update(buffer.get(), static_cast<size_t>(n));
  }
  return hasher.finishHex();
}

// OpenSSL's block functions count in int; an input of 2 GiB or more would be cut short.
std::string base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Rounds up to whole groups of three: 4 bytes give 4 * (6 / 3) = 8 characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '=');
  auto in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* p = out.data();
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, p += 4) {
    uint32_t v = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    p[0] = kAlphabet[v >> 18];
    p[1] = kAlphabet[(v >> 12) & 63];
    p[2] = kAlphabet[(v >> 6) & 63];
    p[3] = kAlphabet[v & 63];
  }
  if (size_t rest = bytes.size() - i) {  // one or two bytes left: the rest of the quad stays '='
    // The missing bytes count as zero bits. For "M" (0x4D), v is 0x4D0000, the indexes are 19 and
    // 16, and the result is "TQ==".
    uint32_t v = uint32_t{in[i]} << 16 | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    p[0] = kAlphabet[v >> 18];
    p[1] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) p[2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return fail("illegal base64 data: length is not a multiple of 4");
  if (text.size() > size_t{INT_MAX}) return fail("base64 data too long");
  std::string out(3 * text.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return fail("illegal base64 data");
  // EVP_DecodeBlock counts each '=' as zero bits of output: "TQ==" gives n = 3, and taking off 2
  // leaves "M".
  size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

}  // namespace kx
