#include "services/preferences_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/files.h"

namespace kx {
namespace {

// A preferences file is a few kilobytes; anything past this is not one, and reading it
// whole would only cost memory.
constexpr off_t kMaxFileBytes = 1 << 20;

std::string wrongType(const char* key, const char* expected, const Json& value) {
  return fmt::format("\"{}\": expected {}, got {}", key, expected, value.type_name());
}

// One reader per field type. Null keeps the value, as for a missing key.
void readField(const Json& object, const char* key, std::string& field, std::vector<std::string>& problems) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (it->is_string()) field = it->get<std::string>();
  else problems.push_back(wrongType(key, "a string", *it));
}

void readField(const Json& object, const char* key, double& field, std::vector<std::string>& problems) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (it->is_number()) field = it->get<double>();
  else problems.push_back(wrongType(key, "a number", *it));
}

void readField(const Json& object, const char* key, long long& field, std::vector<std::string>& problems) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<unsigned long long>() > LLONG_MAX)) {
    field = it->get<long long>();
  } else {
    problems.push_back(wrongType(key, "an integer", *it));
  }
}

void readField(const Json& object, const char* key, bool& field, std::vector<std::string>& problems) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (it->is_boolean()) field = it->get<bool>();
  else problems.push_back(wrongType(key, "a boolean", *it));
}

void readField(const Json& object, const char* key, std::optional<std::vector<std::string>>& field,
               std::vector<std::string>& problems) {
  auto it = object.find(key);
  if (it == object.end()) return;
  if (it->is_null()) {
    field.reset();
    return;
  }
  bool strings = it->is_array() && std::all_of(it->begin(), it->end(), [](const Json& e) { return e.is_string(); });
  if (strings) field = it->get<std::vector<std::string>>();
  else problems.push_back(wrongType(key, "a list of strings", *it));
}

Result<void> writeAll(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(fileError("write", name, errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<void> writeTemporary(int fd, std::string_view bytes, const std::string& temp) {
  if (::fchmod(fd, 0600) != 0) return std::unexpected(fileError("chmod", temp, errno));
  TRY_VOID(writeAll(fd, bytes, temp));
  if (::fsync(fd) != 0) return std::unexpected(fileError("sync", temp, errno));
  return {};
}

}  // namespace

void to_json(OrderedJson& j, const Preferences& prefs) {
  j = OrderedJson::object();
  j["lastExportDir"] = prefs.lastExportDir;
  j["defaultQuality"] = prefs.defaultQuality;
  j["defaultVolume"] = prefs.defaultVolume;
  j["recentFiles"] = prefs.recentFiles ? OrderedJson(*prefs.recentFiles) : OrderedJson(nullptr);
  j["windowWidth"] = prefs.windowWidth;
  j["windowHeight"] = prefs.windowHeight;
  if (!prefs.googleApiKey.empty()) j["googleApiKey"] = prefs.googleApiKey;
  if (!prefs.runwayApiKey.empty()) j["runwayApiKey"] = prefs.runwayApiKey;
  j["omniDefaultAspectRatio"] = prefs.omniDefaultAspectRatio;
  j["omniDefaultDuration"] = prefs.omniDefaultDuration;
  j["omniAvatarEnabled"] = prefs.omniAvatarEnabled;
  j["omniAvatarRefImagePath"] = prefs.omniAvatarRefImagePath;
  j["omniAvatarRefAudioPath"] = prefs.omniAvatarRefAudioPath;
}

std::vector<std::string> readPreferences(const Json& object, Preferences& prefs) {
  if (!object.is_object()) return {fmt::format("expected an object, got {}", object.type_name())};
  std::vector<std::string> problems;
  readField(object, "lastExportDir", prefs.lastExportDir, problems);
  readField(object, "defaultQuality", prefs.defaultQuality, problems);
  readField(object, "defaultVolume", prefs.defaultVolume, problems);
  readField(object, "recentFiles", prefs.recentFiles, problems);
  readField(object, "windowWidth", prefs.windowWidth, problems);
  readField(object, "windowHeight", prefs.windowHeight, problems);
  readField(object, "googleApiKey", prefs.googleApiKey, problems);
  readField(object, "runwayApiKey", prefs.runwayApiKey, problems);
  readField(object, "omniDefaultAspectRatio", prefs.omniDefaultAspectRatio, problems);
  readField(object, "omniDefaultDuration", prefs.omniDefaultDuration, problems);
  readField(object, "omniAvatarEnabled", prefs.omniAvatarEnabled, problems);
  readField(object, "omniAvatarRefImagePath", prefs.omniAvatarRefImagePath, problems);
  readField(object, "omniAvatarRefAudioPath", prefs.omniAvatarRefAudioPath, problems);
  return problems;
}

void from_json(const Json& j, Preferences& prefs) {
  auto problems = readPreferences(j, prefs);
  if (!problems.empty()) refuseJson(fmt::format("{}", fmt::join(problems, "; ")));
}

std::string encodePreferencesFile(const Preferences& prefs) {
  return OrderedJson(prefs).dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<LoadedPreferences> loadPreferencesFile(const std::string& path, Preferences& prefs) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return LoadedPreferences{};
    return std::unexpected(fileError("open", path, errno));
  }
  std::string text;
  struct stat st{};
  bool tooLarge = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxFileBytes;
  char buffer[16384];
  while (!tooLarge) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return failf("read {}: {}", path, std::strerror(err));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    tooLarge = static_cast<off_t>(text.size()) > kMaxFileBytes;
  }
  ::close(fd);
  using Outcome = LoadedPreferences::Outcome;
  if (tooLarge) {
    return LoadedPreferences{Outcome::Unparseable, fmt::format("the file is larger than {} bytes", kMaxFileBytes)};
  }
  Json parsed;
  try {
    parsed = Json::parse(text);
  } catch (const Json::parse_error& e) {
    std::string_view message = e.what();  // without nlohmann's "[json.exception...] " tag
    if (auto close = message.find("] "); close != std::string_view::npos) message.remove_prefix(close + 2);
    return LoadedPreferences{Outcome::Unparseable, std::string(message)};
  }
  auto problems = readPreferences(parsed, prefs);
  if (!problems.empty()) return LoadedPreferences{Outcome::Unparseable, fmt::format("{}", fmt::join(problems, "; "))};
  return LoadedPreferences{Outcome::Loaded, {}};
}

Result<void> writePreferencesFile(const std::string& path, std::string_view bytes) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  TRY_VOID(makeDirs(folder.string(), 0700));
  std::string temp = (folder / ".preferences-XXXXXX").string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failf("create temporary file in {}: {}", folder.string(), errnoPhrase(errno));
  auto written = writeTemporary(fd, bytes, temp);
  if (::close(fd) != 0 && written) written = std::unexpected(fileError("close", temp, errno));
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = std::unexpected(renameError(temp, path, errno));
  if (!written) ::unlink(temp.c_str());
  return written;
}

}  // namespace kx
