/*
 * Keeps a process-wide list of keys and replaces each occurrence in text or JSON with a marker.
 * Adding a key takes the mutex exclusively, while redaction shares it, so several threads can
 * redact at once. The helpers take the list as a parameter and do no locking, so their callers
 * must hold the mutex until they return.
 */
#include "core/key_redaction.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace kx::keys {
namespace {

constexpr size_t kShortestKey = 16;

std::shared_mutex keysMutex;
std::vector<std::string> remembered;

bool holdsAny(std::string_view text, const std::vector<std::string>& keys) {
  return std::ranges::any_of(keys, [&](const std::string& key) { return text.find(key) != std::string_view::npos; });
}

std::string cut(std::string text, const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    // The search resumes behind the marker: a key found at 5 continues at 18, as the marker has 13
    // characters. No key fits inside it, since keys have at least 16.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + kRemoved.size())) {
      text.replace(at, key.size(), kRemoved);
    }
  }
  return text;
}

void cutAll(OrderedJson& value, const std::vector<std::string>& keys) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    if (holdsAny(text, keys)) text = cut(std::move(text), keys);
  } else if (value.is_array()) {
    for (auto& item : value) cutAll(item, keys);
  } else if (value.is_object()) {
    // Member names can't be changed through items(), so the object is rebuilt in its original
    // order.
    OrderedJson out = OrderedJson::object();
    for (auto& [name, item] : value.items()) {
      cutAll(item, keys);
      out[holdsAny(name, keys) ? cut(name, keys) : name] = std::move(item);
    }
    value = std::move(out);
  }
}

}  // namespace

void remember(std::string_view key) {
  if (key.size() < kShortestKey) return;
  std::unique_lock lock(keysMutex);
  if (std::ranges::find(remembered, key) == remembered.end()) remembered.emplace_back(key);
  // The longer key first: one key inside another must not leave the rest of the longer behind.
  std::ranges::sort(remembered, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string redact(std::string_view text) {
  std::shared_lock lock(keysMutex);
  if (!holdsAny(text, remembered)) return std::string(text);
  return cut(std::string(text), remembered);
}

OrderedJson redactJson(const OrderedJson& value) {
  // Copied before locking, which keeps the lock to the walk itself.
  OrderedJson out = value;
  std::shared_lock lock(keysMutex);
  if (!remembered.empty()) cutAll(out, remembered);
  return out;
}

}  // namespace kx::keys
