/*
 * Plays the Veo video models, whose work is a long-running operation. A submission is checked, the
 * current script is copied, and an operation is created whose callback answers the polls: failures
 * first, then pending replies, then what finished builds. The mutex guards script_ and lastVideo_;
 * it is held for short copies and assignments, not while replies are built. Control calls replace
 * the script and a reset restores its defaults, in both cases for later submissions.
 */
#include "google_veo.h"

#include "body_checks.h"
#include "fake_api.h"

namespace kx::fakeapi {

namespace {

bool isVeo(const std::string& model) { return model.starts_with("veo-"); }

// Returns the first problem, or std::nullopt for a good body. The prompt must be a string, while
// image and parameters may be left out.
Problem checkSubmission(const Json& body) {
  if (auto p = onlyMembers(body, "", {"instances", "parameters"})) return p;
  const auto instances = body.value("instances", Json());
  if (!instances.is_array() || instances.size() != 1) return "instances must hold exactly one instance";
  const auto& instance = instances[0];
  if (auto p = onlyMembers(instance, "instances[0]", {"prompt", "image", "lastFrame", "video"})) return p;
  if (auto p = stringMember(instance, "instances[0]", "prompt", true)) return p;
  // The image is optional, but once given it needs both its bytes and its type.
  if (instance.contains("image")) {
    const auto& image = instance["image"];
    if (auto p = onlyMembers(image, "instances[0].image", {"bytesBase64Encoded", "mimeType"})) return p;
    if (auto p = stringMember(image, "instances[0].image", "bytesBase64Encoded", true)) return p;
    if (auto p = oneOf(image, "instances[0].image", "mimeType", {"image/jpeg", "image/png", "image/webp"})) return p;
    // oneOf takes no flag for a required member, so a missing type is caught by this test.
    if (!image.contains("mimeType")) return "Missing required field instances[0].image.mimeType";
    if (!isBase64(image["bytesBase64Encoded"].get<std::string>())) return "instances[0].image: invalid base64";
  }
  // Everything in parameters is optional, so a body without them is already complete.
  if (!body.contains("parameters")) return std::nullopt;
  const auto& parameters = body["parameters"];
  if (auto p = onlyMembers(parameters, "parameters",
                           {"aspectRatio", "durationSeconds", "negativePrompt", "personGeneration", "resolution"})) {
    return p;
  }
  if (auto p = oneOf(parameters, "parameters", "aspectRatio", {"16:9", "9:16"})) return p;
  if (auto p = integerIn(parameters, "parameters", "durationSeconds", 4, 8)) return p;
  return std::nullopt;
}

// Stands in for a failure whose body is not the API's JSON, so the caller has to go by the status.
Reply htmlError(int status) {
  std::string page = "<!DOCTYPE html><html><head><title>Error " + std::to_string(status) +
                     "</title></head><body><p>The service is temporarily unavailable.</p></body></html>";
  return Reply{.status = status, .body = page, .contentType = "text/html"};
}

}  // namespace

// Members left out of the JSON keep the defaults of VeoScript; one of the wrong type makes value()
// throw.
VeoScript VeoScript::fromJson(const Json& j) {
  static const std::pair<const char*, Delivery> kDeliveries[] = {
      {"inline", Delivery::Inline},       {"inlineBytes", Delivery::InlineBytes},
      {"address", Delivery::Address},     {"inlineAndAddress", Delivery::InlineAndAddress},
      {"otherHost", Delivery::OtherHost}, {"redirect", Delivery::Redirect},
      {"empty", Delivery::Empty}};
  VeoScript s;
  s.pollsUntilDone = j.value("pollsUntilDone", s.pollsUntilDone);
  s.failingPolls = j.value("failingPolls", s.failingPolls);
  std::string delivery = j.value("delivery", "inline");
  // A name found in no entry leaves the default delivery in place, and nothing is reported.
  for (const auto& [name, value] : kDeliveries) {
    if (delivery == name) s.delivery = value;
  }
  s.secondPlace = j.value("secondPlace", false);
  s.filterReasons = j.value("filterReasons", s.filterReasons);
  s.errorCode = j.value("errorCode", 0);
  s.errorMessage = j.value("errorMessage", "");
  s.videoBytes = j.value("videoBytes", s.videoBytes);
  s.closeMidBody = j.value("closeMidBody", false);
  return s;
}

GoogleVeo::GoogleVeo(FakeApi& fake) : fake_(fake) {
  fake.onModelMethod("predictLongRunning", isVeo, [this](const std::string& model, const Json& body) {
    if (auto problem = checkSubmission(body)) return Reply::error(400, *problem, "INVALID_ARGUMENT");
    // The operation keeps this copy for its whole life, so a control call between two polls does
    // not change how it ends.
    VeoScript script;
    {
      std::lock_guard lock(mutex_);
      script = script_;
    }
    // The callback needs the name that create returns only after taking the callback. The shared
    // string is captured empty and filled in by the assignment below.
    auto name = std::make_shared<std::string>();
    *name = fake_.operations().create("models/" + model, [this, script, name](int poll) {
      // Polls count from 1. With failingPolls [503, 404] and pollsUntilDone 2, poll 1 gets an HTML
      // page, poll 2 a JSON error, poll 3 is pending (1 < 2) and poll 4 finishes.
      int failing = static_cast<int>(script.failingPolls.size());
      if (poll <= failing) {
        int status = script.failingPolls[poll - 1];
        return status >= 500 ? htmlError(status) : Reply::error(status, "Operation poll refused.", "FAILED_PRECONDITION");
      }
      // A pending reply has no "done" member at all, so the caller must read its absence as not
      // done.
      if (poll - failing < script.pollsUntilDone) return Reply::json({{"name", *name}});
      return finished(script, *name);
    });
    return Reply::json({{"name", *name}});
  });
  fake.onControl("veo", [this](const Json& j) { setScript(VeoScript::fromJson(j)); });
  fake.onReset([this] { setScript(VeoScript{}); });
}

void GoogleVeo::setScript(VeoScript script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

std::string GoogleVeo::lastVideo() const {
  std::lock_guard lock(mutex_);
  return lastVideo_;
}

// The order of the cases is the rule: an error beats filter reasons, and both beat the delivery.
// Those two return before a video is added, so lastVideo_ does not change.
Reply GoogleVeo::finished(const VeoScript& script, const std::string& name) {
  Json done = {{"name", name}, {"done", true}};
  if (script.errorCode != 0) {
    done["error"] = {{"code", script.errorCode}, {"message", script.errorMessage}};
    return Reply::json(done);
  }
  Json inner = {{"@type", "type.googleapis.com/google.ai.generativelanguage.v1beta.PredictLongRunningResponse"}};
  // A filtered result is a success without samples. The count is the number of reasons, so two
  // reasons give raiMediaFilteredCount 2.
  if (!script.filterReasons.empty()) {
    inner["generateVideoResponse"] = {{"raiMediaFilteredCount", script.filterReasons.size()},
                                      {"raiMediaFilteredReasons", script.filterReasons}};
    done["response"] = inner;
    return Reply::json(done);
  }
  using D = VeoScript::Delivery;
  // Redirect differs from Address in the last argument here; both get the same kind of uri below.
  std::string id = fake_.videos().add(script.videoBytes, script.closeMidBody, script.delivery == D::Redirect);
  {
    std::lock_guard lock(mutex_);
    lastVideo_ = id;
  }
  Json video = Json::object();
  // A lambda, so the video is encoded just for the deliveries that carry it inline. It captures id
  // by reference and is used within this function.
  auto inlineVideo = [&] { return encodeBase64(Videos::bytes(*fake_.videos().find(id))); };
  switch (script.delivery) {
    case D::Inline: video["encodedVideo"] = inlineVideo(); video["encoding"] = "video/mp4"; break;
    case D::InlineBytes: video["bytesBase64Encoded"] = inlineVideo(); break;
    case D::Address:
    case D::Redirect: video["uri"] = fake_.fileAddress(id); break;
    case D::InlineAndAddress:
      video["encodedVideo"] = inlineVideo();
      video["uri"] = fake_.fileAddress(id);
      break;
    case D::OtherHost: video["uri"] = fake_.storageAddress(id); break;
    // The sample still has a "video" member, an empty object, though a video was registered above.
    case D::Empty: break;
  }
  Json samples = Json::array({{{"video", video}}});
  // The same samples go either directly into the response or one level deeper under
  // generateVideoResponse, and the caller has to find them in both places.
  if (script.secondPlace) {
    inner["generatedSamples"] = samples;
  } else {
    inner["generateVideoResponse"] = {{"generatedSamples", samples}};
  }
  done["response"] = inner;
  return Reply::json(done);
}

}  // namespace kx::fakeapi
