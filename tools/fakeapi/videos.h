#pragma once
// Videos the fake serves by address, any size without holding them: the bytes are one
// 1 MiB block, chosen by the video's seed, repeated and cut to the size, so a test can
// rebuild what it should have received.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kx::fakeapi {

class Videos {
 public:
  struct Entry {
    size_t size = 0;
    uint32_t seed = 0;
    bool closeMidBody = false;  // the transfer breaks off half-way
    bool redirect = false;      // the API address answers 302 to the storage address
    std::string start;          // laid over the first bytes ("": the block's MP4 start)
  };

  // Returns the new video's id.
  std::string add(size_t size, bool closeMidBody = false, bool redirect = false, std::string start = "");
  std::optional<Entry> find(const std::string& id) const;
  void clear();

  // The video's bytes, whole: for tests of small videos.
  static std::string bytes(const Entry& entry);
  // `length` bytes at most of the entry from `offset`, within one block.
  static std::string_view piece(const Entry& entry, size_t offset, size_t length);
  // The repeated block of a seed.
  static const std::string& block(uint32_t seed);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  uint32_t next_ = 1;
};

}  // namespace kx::fakeapi
