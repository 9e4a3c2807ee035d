/*
 * Keeps fake videos as small records and computes their content on demand. An entry from add or
 * find goes to piece, which returns a view into the entry's start or its seed's cached block;
 * bytes joins such pieces until the size is reached.
 */
#include "videos.h"

#include <algorithm>
#include <memory>

namespace kx::fakeapi {

namespace {
constexpr size_t kBlock = 1u << 20;
}

std::string Videos::add(size_t size, bool closeMidBody, bool redirect, std::string start) {
  std::lock_guard lock(mutex_);
  uint32_t seed = next_++;
  std::string id = "video" + std::to_string(seed);
  entries_[id] = Entry{size, seed, closeMidBody, redirect, std::move(start)};
  return id;
}

std::optional<Videos::Entry> Videos::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void Videos::clear() {
  std::lock_guard lock(mutex_);
  // next_ is not reset, so later videos still get fresh ids and seeds.
  entries_.clear();
}

const std::string& Videos::block(uint32_t seed) {
  static std::mutex mutex;
  static std::map<uint32_t, std::unique_ptr<std::string>> blocks;
  std::lock_guard lock(mutex);
  auto& slot = blocks[seed];
  if (!slot) {
    slot = std::make_unique<std::string>(kBlock, '\0');
    // An MP4-looking start, then a pattern that differs per seed and per position.
    std::string head = std::string("\0\0\0\x18" "ftypmp42", 12);
    // Without the + 1, seed 0 would give x = 0, which the xorshift steps never leave.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < kBlock; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      (*slot)[i] = i < head.size() ? head[i] : static_cast<char>(x & 0xff);
    }
  }
  return *slot;
}

std::string_view Videos::piece(const Entry& entry, size_t offset, size_t length) {
  if (offset < entry.start.size()) {
    // This view points into entry.start, so the entry must outlive it.
    return std::string_view(entry.start).substr(offset, std::min({length, entry.size - offset}));
  }
  const std::string& b = block(entry.seed);
  size_t at = offset % b.size();
  // The block's end cuts a piece short: offset 1048570 with length 100 yields at most 6 bytes, so
  // callers must loop.
  return std::string_view(b).substr(at, std::min({length, b.size() - at, entry.size - offset}));
}

std::string Videos::bytes(const Entry& entry) {
  std::string out;
  out.reserve(entry.size);
  while (out.size() < entry.size) out.append(piece(entry, out.size(), entry.size - out.size()));
  return out;
}

}  // namespace kx::fakeapi
