/*
 * Turns provenance records into JSON text and back, and derives the record and sidecar paths from
 * the media path. Saving hashes the media file first, so that file must be complete before its
 * record is written.
 */
#include "services/provenance/receipt.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/files.h"
#include "core/sha256.h"

namespace kx::provenance {

std::string encodeReceipt(const MediaReceipt& receipt) {
  // Invalid UTF-8 is replaced, since dump would otherwise throw on it.
  return OrderedJson(receipt).dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

Result<MediaReceipt> parseReceipt(const std::string& bytes, const std::string& path) {
  Json parsed = TRY_WITH(parseJsonLimited(bytes), fmt::format("parse {}", path));
  MediaReceipt receipt;
  auto problems = readStoredRecord(parsed, receipt);
  if (!problems.empty()) return failf("parse {}: {}", path, fmt::join(problems, "; "));
  return receipt;
}

// The extension stays, so "a.mp4" and "a.mov" get separate records.
std::string recordFileOf(const std::string& mediaPath) { return mediaPath + ".provenance.json"; }
std::string sidecarOf(const std::string& mediaPath) { return mediaPath + ".provenance"; }

Result<std::string> mediaHash(const std::string& path) { return sha256File(path); }

Result<void> saveMediaReceipt(const std::string& path, MediaReceipt& receipt) {
  // A failed hash returns here, leaving an earlier record file untouched.
  receipt.output_sha256 = TRY(mediaHash(path));
  return replaceFileAtomic(recordFileOf(path), encodeReceipt(receipt), 0644);
}

}  // namespace kx::provenance
