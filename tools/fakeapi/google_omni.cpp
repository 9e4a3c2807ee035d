/*
 * Plays a video model whose work is a long-running operation. The constructor registers generation
 * and editing with one shared handler: checkSubmission refuses a bad body with a 400, and submit
 * copies the current script and creates an operation whose poll callback replays it, first the
 * troubled polls, then the pending ones, then the result built by finished. The mutex guards
 * script_ and lastVideo_, which requests, control calls and tests may touch at the same time. A
 * new script affects later submissions; operations already started keep their copy.
 */
#include "google_omni.h"

#include "body_checks.h"
#include "fake_api.h"

namespace kx::fakeapi {

namespace {

constexpr const char* kOmniModel = "gemini-omni-flash";

// The whole name has to match, so a longer name that merely starts with it is not served.
bool isOmni(const std::string& model) { return model == kOmniModel; }

// The types the model takes inline, by the kind of reference they carry.
const std::vector<std::string_view> kInlineTypes = {
    "audio/mpeg", "audio/ogg",  "audio/mp4", "audio/wav",       "image/gif",  "image/jpeg",
    "image/webp", "image/png",  "video/mp4", "video/quicktime", "video/webm",
};
// One prompt may carry five images of its own and the avatar's.
constexpr int kMaxImages = 6;
// This is 20 × 1024 × 1024, applied to one inline part at a time and not to their sum.
constexpr size_t kMaxInlineBytes = 20'971'520;

// Checks the parts of one content. With edit set, an avatar is refused and the second part must be
// a video; otherwise the rules are the same for both methods.
Problem checkParts(const Json& content, const std::string& where, bool edit) {
  if (auto p = onlyMembers(content, where, {"role", "parts", "avatar"})) return p;
  // A missing role reads as null, which differs from "user" and is refused with the same message.
  if (content.value("role", Json()) != "user") return "Invalid value at '" + where + ".role': expected \"user\"";
  // The member is a plain flag: in a generation it may be true or absent, so false is refused too,
  // and an edit may not carry it at all.
  if (content.contains("avatar") && (edit || content["avatar"] != true)) {
    return "Invalid value at '" + where + ".avatar'";
  }
  // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
  // of the function. The references taken to parts below point into it.
  const auto& parts = content.value("parts", Json());
  if (!parts.is_array() || parts.empty()) return "Missing required field " + where + ".parts";
  int images = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string at = where + ".parts[" + std::to_string(i) + "]";
    const auto& part = parts[i];
    if (part.contains("text")) {
      if (auto p = onlyMembers(part, at, {"text"})) return p;
      if (auto p = stringMember(part, at, "text", true)) return p;
      continue;
    }
    // Reached when the part has no text, so the request opens with something other than its
    // prompt. Text is still allowed in later positions.
    if (i == 0) return at + " must be the text of the prompt";
    if (auto p = onlyMembers(part, at, {"inlineData"})) return p;
    const auto& data = part.value("inlineData", Json());
    if (auto p = onlyMembers(data, at + ".inlineData", {"mimeType", "data"})) return p;
    if (auto p = stringMember(data, at + ".inlineData", "mimeType", true)) return p;
    if (auto p = oneOf(data, at + ".inlineData", "mimeType", kInlineTypes)) return p;
    if (auto p = stringMember(data, at + ".inlineData", "data", true)) return p;
    // get_ref avoids copying a payload that may be megabytes long. It throws if the value is not a
    // string, so the string check above has to stay first.
    const std::string& encoded = data["data"].get_ref<const std::string&>();
    // Validity is tested before size, so base64Length is given well-formed text.
    if (!isBase64(encoded)) return at + ".inlineData.data: invalid base64";
    if (base64Length(encoded) > kMaxInlineBytes) return at + ".inlineData.data exceeds the inline size limit";
    const std::string& type = data["mimeType"].get_ref<const std::string&>();
    // The comparison adds 1 for an image and 0 for audio or video. Six images pass; a seventh
    // makes the check after the loop refuse the content and name the count.
    images += type.starts_with("image/");
  }
  if (images > kMaxImages) return "Too many images in " + where + ": " + std::to_string(images);
  // The tests lean on each other from left to right: the size makes parts[1] exist, and contains()
  // makes its inlineData safe to index.
  if (edit && (parts.size() < 2 || !parts[1].contains("inlineData") ||
               !parts[1]["inlineData"].value("mimeType", "").starts_with("video/"))) {
    return where + ".parts[1] must be the video to edit";
  }
  return std::nullopt;
}

// With edit set, a non-empty conversationId is required; without it, the same member is refused as
// unknown. Both forms take one instance with one content.
Problem checkSubmission(const Json& body, bool edit) {
  if (auto p = onlyMembers(body, "", {"instances", "parameters"})) return p;
  const auto instances = body.value("instances", Json());
  if (!instances.is_array() || instances.size() != 1) return "instances must hold exactly one instance";
  const auto& instance = instances[0];
  if (edit) {
    if (auto p = onlyMembers(instance, "instances[0]", {"conversationId", "contents"})) return p;
    if (auto p = stringMember(instance, "instances[0]", "conversationId", true)) return p;
    if (instance["conversationId"].get<std::string>().empty()) return "instances[0].conversationId is empty";
  } else if (auto p = onlyMembers(instance, "instances[0]", {"contents"})) {
    return p;
  }
  const auto contents = instance.value("contents", Json());
  if (!contents.is_array() || contents.size() != 1) return "instances[0].contents must hold exactly one content";
  if (auto p = checkParts(contents[0], "instances[0].contents[0]", edit)) return p;

  // Parameters are compulsory here, because the duration and aspect ratio inside them are.
  if (!body.contains("parameters")) return "Missing required field parameters";
  const auto& parameters = body["parameters"];
  // An edit does not know negativePrompt, so the string check on it near the end matters for
  // generations.
  if (edit) {
    if (auto p = onlyMembers(parameters, "parameters", {"aspectRatio", "durationSeconds", "personGeneration"})) return p;
  } else if (auto p = onlyMembers(parameters, "parameters",
                                  {"aspectRatio", "durationSeconds", "personGeneration", "negativePrompt"})) {
    return p;
  }
  if (auto p = stringMember(parameters, "parameters", "aspectRatio", true)) return p;
  if (auto p = integerIn(parameters, "parameters", "durationSeconds", 1, 10)) return p;
  // integerIn takes no flag for a required member, unlike stringMember, so presence is tested
  // separately.
  if (!parameters.contains("durationSeconds")) return "Missing required field parameters.durationSeconds";
  if (auto p = oneOf(parameters, "parameters", "personGeneration", {"allow_adult", "dont_allow"})) return p;
  if (auto p = stringMember(parameters, "parameters", "negativePrompt", false)) return p;
  return std::nullopt;
}

// An error whose body is HTML, so a caller that parses each error as JSON meets one it cannot
// read.
Reply htmlPage(int status) {
  std::string page = "<!DOCTYPE html><html><head><title>Error " + std::to_string(status) +
                     "</title></head><body><p>The server encountered a temporary error.</p></body></html>";
  return Reply{.status = status, .body = page, .contentType = "text/html"};
}

}  // namespace

// Members left out keep the defaults of OmniScript, while a member of the wrong type makes value()
// throw.
OmniScript OmniScript::fromJson(const Json& j) {
  static const std::pair<const char*, Delivery> kDeliveries[] = {
      {"inline", Delivery::Inline},       {"address", Delivery::Address}, {"addressWithKey", Delivery::AddressWithKey},
      {"otherHost", Delivery::OtherHost}, {"empty", Delivery::Empty},     {"noSamples", Delivery::NoSamples}};
  OmniScript s;
  // [503, "broken", "garbled"] becomes {503, false}, {0, true}, {0, false}. Any entry that is
  // neither an integer nor "broken" ends up as the garbled kind.
  for (const auto& trouble : j.value("firstPolls", Json::array())) {
    if (trouble.is_number_integer()) s.firstPolls.push_back({.status = trouble.get<int>()});
    else if (trouble == "broken") s.firstPolls.push_back({.broken = true});
    else s.firstPolls.push_back({});  // "garbled"
  }
  s.pollsUntilDone = j.value("pollsUntilDone", s.pollsUntilDone);
  std::string delivery = j.value("delivery", "inline");
  // A name that matches no entry changes nothing, so an unknown delivery behaves as Inline.
  for (const auto& [name, value] : kDeliveries) {
    if (delivery == name) s.delivery = value;
  }
  s.mimeType = j.value("mimeType", s.mimeType);
  s.errorCode = j.value("errorCode", 0);
  s.errorMessage = j.value("errorMessage", "");
  s.errorStatus = j.value("errorStatus", "");
  s.noName = j.value("noName", false);
  s.videoBytes = j.value("videoBytes", s.videoBytes);
  s.closeMidBody = j.value("closeMidBody", false);
  return s;
}

GoogleOmni::GoogleOmni(FakeApi& fake) : fake_(fake) {
  for (const char* method : {"predictLongRunning", "editVideoLongRunning"}) {
    // string_view makes this a comparison of characters; two const char* would be compared by
    // address. Each registration captures its own copy of the flag.
    const bool edit = std::string_view(method) == "editVideoLongRunning";
    fake.onModelMethod(method, isOmni, [this, edit](const std::string& model, const Json& body) {
      if (auto problem = checkSubmission(body, edit)) return Reply::error(400, *problem, "INVALID_ARGUMENT");
      return submit(model);
    });
  }
  fake.onControl("omni", [this](const Json& j) { setScript(OmniScript::fromJson(j)); });
  fake.onReset([this] { setScript(OmniScript{}); });
}

void GoogleOmni::setScript(OmniScript script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

std::string GoogleOmni::lastVideo() const {
  std::lock_guard lock(mutex_);
  return lastVideo_;
}

// The script is copied under the lock and used after its release. The callback runs on later polls
// and reaches finished, which locks the same non-recursive mutex itself.
Reply GoogleOmni::submit(const std::string& model) {
  OmniScript script;
  {
    std::lock_guard lock(mutex_);
    script = script_;
  }
  // Returns before an operation is created, so there is nothing the caller could poll.
  if (script.noName) return Reply::json({{"metadata", Json::object()}});
  // The callback has to be handed over before create returns the name it must repeat. Both sides
  // therefore share this string, which is filled in once create is done.
  auto name = std::make_shared<std::string>();
  *name = fake_.operations().create("models/" + model, [this, script, name](int poll) {
    // Polls are counted from 1, hence the index poll - 1. With two troubled polls and
    // pollsUntilDone 2, polls 1 and 2 are troubled, poll 3 is pending (1 < 2) and poll 4 finishes.
    int troubled = static_cast<int>(script.firstPolls.size());
    if (poll <= troubled) {
      const auto& trouble = script.firstPolls[poll - 1];
      // A broken entry has status 0, so it must be caught before the status tests, or it would
      // fall through to the garbled page.
      if (trouble.broken) {
        Reply reply = Reply::json({{"name", *name}, {"done", false}});
        reply.closeMidBody = true;
        return reply;
      }
      if (trouble.status >= 500) return htmlPage(trouble.status);
      if (trouble.status > 0) return Reply::error(trouble.status, "Operation poll refused.", "FAILED_PRECONDITION");
      return Reply{.status = 200, .body = "<html>upstream reset</html>", .contentType = "text/html"};
    }
    if (poll - troubled < script.pollsUntilDone) return Reply::json({{"name", *name}, {"done", false}});
    return finished(script, *name);
  });
  return Reply::json({{"name", *name}});
}

// An error wins over the delivery, and both it and NoSamples return before a video is added, so
// lastVideo_ keeps its earlier id in those cases.
Reply GoogleOmni::finished(const OmniScript& script, const std::string& name) {
  Json done = {{"name", name}, {"done", true}};
  if (script.errorCode != 0) {
    done["error"] = {{"code", script.errorCode}, {"message", script.errorMessage}, {"status", script.errorStatus}};
    return Reply::json(done);
  }
  using D = OmniScript::Delivery;
  if (script.delivery == D::NoSamples) {
    done["response"] = {{"generatedSamples", Json::array()}};
    return Reply::json(done);
  }
  // Registered for Empty as well, so lastVideo() names a video that the reply does not mention.
  // The lock below covers just the assignment.
  std::string id = fake_.videos().add(script.videoBytes, script.closeMidBody);
  {
    std::lock_guard lock(mutex_);
    lastVideo_ = id;
  }
  Json video = Json::object();
  switch (script.delivery) {
    // The lookup is dereferenced at once, relying on the id having been added a few lines above.
    case D::Inline: video["bytesBase64Encoded"] = encodeBase64(Videos::bytes(*fake_.videos().find(id))); break;
    case D::Address: video["uri"] = fake_.fileAddress(id); break;
    // Signed the way the service signs some of its addresses: with the caller's own key.
    case D::AddressWithKey: video["uri"] = fake_.fileAddress(id) + "&key=" + fake_.key(); break;
    case D::OtherHost: video["uri"] = fake_.storageAddress(id); break;
    case D::Empty:
    case D::NoSamples: break;
  }
  // Empty sends "video": {} with no type in it, whatever mimeType says.
  if (!script.mimeType.empty() && script.delivery != D::Empty) video["mimeType"] = script.mimeType;
  done["response"] = {{"generatedSamples", Json::array({{{"video", video}}})}};
  return Reply::json(done);
}

}  // namespace kx::fakeapi
