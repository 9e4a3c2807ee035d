#include "services/provenance/receipt.h"

#include <fmt/format.h>

#include "core/files.h"
#include "core/sha256.h"

namespace kx::provenance {

void to_json(OrderedJson& j, const MediaReceipt& receipt) {
  j = OrderedJson::object();
  j["version"] = receipt.version;
  j["ai_origin"] = receipt.ai_origin;
  j["operation"] = receipt.operation;
  j["output_sha256"] = receipt.output_sha256;
  if (!receipt.sources.empty()) j["sources"] = receipt.sources;
  j["credentials"] = receipt.credentials;
}

void from_json(const OrderedJson& j, MediaReceipt& receipt) {
  MediaReceipt read;
  auto take = [&j](const char* key, auto& field) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(field);
  };
  take("version", read.version);
  take("ai_origin", read.ai_origin);
  take("operation", read.operation);
  take("output_sha256", read.output_sha256);
  take("sources", read.sources);
  take("credentials", read.credentials);
  receipt = std::move(read);
}

std::string encodeReceipt(const MediaReceipt& receipt) {
  return OrderedJson(receipt).dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

Result<MediaReceipt> parseReceipt(const std::string& bytes, const std::string& path) {
  Json parsed = TRY_WITH(parseJsonLimited(bytes), fmt::format("parse {}", path));
  try {
    return OrderedJson(std::move(parsed)).get<MediaReceipt>();
  } catch (const OrderedJson::exception& e) {
    return failf("parse {}: {}", path, e.what());
  }
}

std::string recordFileOf(const std::string& mediaPath) { return mediaPath + ".provenance.json"; }
std::string sidecarOf(const std::string& mediaPath) { return mediaPath + ".provenance"; }

Result<std::string> mediaHash(const std::string& path) { return sha256File(path); }

Result<void> saveMediaReceipt(const std::string& path, MediaReceipt& receipt) {
  receipt.output_sha256 = TRY(mediaHash(path));
  return replaceFileAtomic(recordFileOf(path), encodeReceipt(receipt), 0644);
}

}  // namespace kx::provenance
