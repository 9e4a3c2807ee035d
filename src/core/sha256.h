#pragma once
// SHA-256 over a stream of bytes, and standard base64.

#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace kx {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  void update(const void* data, size_t size) { update(std::string_view(static_cast<const char*>(data), size)); }
  // Lower-case hex of the digest; the hasher is spent afterwards.
  std::string finishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string sha256Hex(std::string_view bytes);
// Reads the file in chunks; never holds it whole in memory.
Result<std::string> sha256File(const std::string& path);

std::string base64Encode(std::string_view bytes);
Result<std::string> base64Decode(std::string_view text);

}  // namespace kx
