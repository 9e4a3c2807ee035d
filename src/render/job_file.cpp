/*
 * Turns a job file into a JobCall in three steps: read and parse the text, pick the call by
 * "kind", then rewrite the paths inside the JSON and move it into a one-element argument list.
 * Only the shape and the paths are checked here; the other fields pass through as they are. An
 * error at any step is returned and no call is made.
 */
#include "render/job_file.h"

#include <filesystem>
#include <span>

#include "core/files.h"
#include "core/text.h"

namespace kx::render {
namespace {

namespace fs = std::filesystem;

// A job file is a few hundred bytes; anything near this is not one.
constexpr size_t kMaxJobBytes = 4 << 20;

// An empty path stays empty, so it still reads as not given instead of becoming the base folder.
// An absolute path is returned as written, without cleaning.
std::string resolved(const std::string& path, const fs::path& base) {
  if (path.empty() || fs::path(path).is_absolute()) return path;
  return absoluteClean((base / path).string());
}

// Rewrites the named members in place. A missing key is skipped, and a value that is not a string
// is an error.
Result<void> resolvePaths(Json& object, std::span<const char* const> keys, const fs::path& base) {
  for (const char* key : keys) {
    auto it = object.find(key);
    if (it == object.end()) continue;
    if (!it->is_string()) return failf("{} must be a string", quote(key));
    *it = resolved(it->get<std::string>(), base);
  }
  return {};
}

// Takes no output folder: runOne hands that to the App as templateOutputDir instead.
Result<JobCall> templateCall(Json job, const fs::path& base) {
  auto request = job.find("request");
  if (request == job.end() || !request->is_object()) return fail("a template job needs a \"request\" object");
  if (auto assets = request->find("assets"); assets != request->end() && assets->is_object()) {
    // path refers into the request itself, so assigning to it changes what is sent.
    for (auto& [key, path] : assets->items()) {
      if (!path.is_string()) return failf("asset {} must be a path", quote(key));
      path = resolved(path.get<std::string>(), base);
    }
  }
  return JobCall{"TemplateService", "Render", Json::array({std::move(*request)})};
}

Result<JobCall> exportCall(Json job, const std::string& method, std::span<const char* const> inputs,
                           const std::string& jobFile, const fs::path& base, const std::string& outDir) {
  // "kind" only selects the call; the rest of the object becomes the method's single argument.
  job.erase("kind");
  TRY_VOID(resolvePaths(job, inputs, base));
  static constexpr const char* kOutput[] = {"outputPath"};
  TRY_VOID(resolvePaths(job, kOutput, base));
  // resolvePaths has already refused an "outputPath" that is not a string, so get cannot throw
  // here.
  if (!job.contains("outputPath") || job["outputPath"].get<std::string>().empty()) {
    fs::path folder = outDir.empty() ? fs::current_path() : fs::path(outDir);
    // ".mp4" is added to the stem as text: "clip.v2.json" with outDir "/out" gives
    // "/out/clip.v2.mp4", where replacing an extension would lose ".v2".
    job["outputPath"] = absoluteClean((folder / fs::path(jobFile).stem()).string() + ".mp4");
  }
  return JobCall{"VideoService", method, Json::array({std::move(job)})};
}

}  // namespace

Result<JobCall> jobCallFromJson(Json job, const std::string& jobFile, const std::string& outDir) {
  if (!job.is_object()) return fail("a job is a JSON object");
  auto kind = job.find("kind");
  if (kind == job.end() || !kind->is_string()) return fail("a job needs a \"kind\": template, image-audio or replace-audio");
  // Made absolute first, because a bare "a.json" has an empty parent path.
  const fs::path base = fs::path(absoluteClean(jobFile)).parent_path();
  const std::string name = kind->get<std::string>();
  if (name == "template") return templateCall(std::move(job), base);
  if (name == "image-audio") {
    static constexpr const char* kInputs[] = {"imagePath", "audioPath"};
    return exportCall(std::move(job), "MakeVideoFromImage", kInputs, jobFile, base, outDir);
  }
  if (name == "replace-audio") {
    static constexpr const char* kInputs[] = {"videoPath", "audioPath"};
    return exportCall(std::move(job), "ReplaceVideoAudio", kInputs, jobFile, base, outDir);
  }
  return failf("unknown kind {}: template, image-audio or replace-audio", quote(name));
}

Result<JobCall> loadJobFile(const std::string& jobFile, const std::string& outDir) {
  std::string text = TRY(readFile(jobFile, kMaxJobBytes));
  Json job = TRY(parseJsonLimited(text));
  return jobCallFromJson(std::move(job), jobFile, outDir);
}

}  // namespace kx::render
