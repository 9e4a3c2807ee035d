/*
 * Answers two image-generating calls with fixed pictures once the request body has passed a check.
 * The constructor registers one handler per call; a handler first runs its checker, which returns
 * the first problem as text or std::nullopt, and turns a problem into a 400 reply. A body that
 * passes is answered from two byte arrays compiled into the program, sent as base64. Apart from
 * the one-time building of the static strings nothing is shared between requests, so the handlers
 * take no lock.
 */
#include "google_images.h"

#include "body_checks.h"
#include "fake_api.h"

namespace kx::fakeapi {

namespace {

const std::vector<std::string_view> kAspectRatios = {"1:1", "16:9", "9:16", "4:3", "3:4"};

Reply badRequest(const std::string& problem) { return Reply::error(400, problem, "INVALID_ARGUMENT"); }

bool isImagen(const std::string& model) { return model.starts_with("imagen-"); }
// Both marks are needed: "gemini-2.5-flash-image" passes, while "gemini-2.5-flash" lacks "-image"
// and is not taken here.
bool isGeminiImage(const std::string& model) {
  return model.starts_with("gemini-") && model.find("-image") != std::string::npos;
}

// The checks run from the outside in and the first failure ends them. Keep the order: later lines
// index into members whose presence and type earlier lines have established.
Problem checkPredict(const Json& body) {
  if (auto p = onlyMembers(body, "", {"instances", "parameters"})) return p;
  // A missing "instances" becomes null and fails the array test, so absence, a wrong type and a
  // wrong count share one message. instances[0] is read after the size is known to be 1.
  const auto instances = body.value("instances", Json());
  if (!instances.is_array() || instances.size() != 1) return "instances must hold exactly one instance";
  if (auto p = onlyMembers(instances[0], "instances[0]", {"prompt"})) return p;
  if (auto p = stringMember(instances[0], "instances[0]", "prompt", true)) return p;
  // Relies on the string check just above: operator[] on a const Json must not be given a missing
  // key, and get<std::string>() throws on any other type.
  if (instances[0]["prompt"].get<std::string>().empty()) return "The prompt is empty.";
  if (!body.contains("parameters")) return std::nullopt;
  const auto& parameters = body["parameters"];
  if (auto p = onlyMembers(parameters, "parameters",
                           {"sampleCount", "aspectRatio", "outputOptions", "personGeneration", "negativePrompt"})) {
    return p;
  }
  // The handler builds one prediction per count, so this range also bounds the size of the reply.
  if (auto p = integerIn(parameters, "parameters", "sampleCount", 1, 4)) return p;
  if (auto p = oneOf(parameters, "parameters", "aspectRatio", kAspectRatios)) return p;
  if (auto p = oneOf(parameters, "parameters", "personGeneration", {"dont_allow", "allow_adult", "allow_all"})) return p;
  if (auto p = stringMember(parameters, "parameters", "negativePrompt", false)) return p;
  // mimeType decides which picture is sent; compressionQuality is admitted by name and has no
  // effect on the answer.
  if (parameters.contains("outputOptions")) {
    if (auto p = onlyMembers(parameters["outputOptions"], "parameters.outputOptions", {"mimeType", "compressionQuality"})) {
      return p;
    }
    if (auto p = oneOf(parameters["outputOptions"], "parameters.outputOptions", "mimeType", {"image/png", "image/jpeg"})) {
      return p;
    }
  }
  return std::nullopt;
}

// The path in where, such as "contents[0].parts[1]", is extended for the messages about inner
// members. A part with text is settled by the text check alone; without text, inlineData must be
// there with a type and valid base64.
Problem checkPart(const Json& part, const std::string& where) {
  if (auto p = onlyMembers(part, where, {"text", "inlineData"})) return p;
  if (part.contains("text")) return stringMember(part, where, "text", true);
  if (!part.contains("inlineData")) return "Required one_of 'data' must have one initialized field at " + where;
  const auto& inlineData = part["inlineData"];
  std::string at = where + ".inlineData";
  if (auto p = onlyMembers(inlineData, at, {"mimeType", "data"})) return p;
  if (auto p = stringMember(inlineData, at, "mimeType", true)) return p;
  if (auto p = stringMember(inlineData, at, "data", true)) return p;
  if (!isBase64(inlineData["data"].get<std::string>())) return "Invalid value at '" + at + ".data': invalid base64";
  return std::nullopt;
}

// Contents and their parts are walked in order, so the problem reported is the first one met in
// the request. generationConfig is looked at after all of them have passed, and leaving it out is
// fine.
Problem checkGenerateContent(const Json& body) {
  if (auto p = onlyMembers(body, "", {"contents", "generationConfig", "safetySettings", "systemInstruction"})) return p;
  const auto contents = body.value("contents", Json());
  if (!contents.is_array() || contents.empty()) return "contents is not specified";
  for (size_t i = 0; i < contents.size(); ++i) {
    std::string where = "contents[" + std::to_string(i) + "]";
    if (auto p = onlyMembers(contents[i], where, {"role", "parts"})) return p;
    if (auto p = oneOf(contents[i], where, "role", {"user", "model"})) return p;
    const auto parts = contents[i].value("parts", Json());
    if (!parts.is_array() || parts.empty()) return "contents.parts must not be empty.";
    for (size_t k = 0; k < parts.size(); ++k) {
      if (auto p = checkPart(parts[k], where + ".parts[" + std::to_string(k) + "]")) return p;
    }
  }
  if (!body.contains("generationConfig")) return std::nullopt;
  const auto& config = body["generationConfig"];
  if (auto p = onlyMembers(config, "generation_config", {"responseModalities", "imageConfig", "candidateCount", "temperature"})) {
    return p;
  }
  if (config.contains("responseModalities")) {
    const auto& modalities = config["responseModalities"];
    if (!modalities.is_array()) return "Invalid value at 'generation_config.response_modalities'";
    // The type test comes first, so a number or null in the list is refused like an unknown word.
    // An empty list passes, since the loop has nothing to look at.
    for (const auto& m : modalities) {
      if (!m.is_string() || (m != "TEXT" && m != "IMAGE")) return "Invalid value at 'generation_config.response_modalities'";
    }
  }
  // The ratio is held to the same list as Imagen's but does not shape the answer: the reply
  // carries the same PNG whatever was asked.
  if (config.contains("imageConfig")) {
    if (auto p = onlyMembers(config["imageConfig"], "generation_config.image_config", {"aspectRatio", "imageSize"})) {
      return p;
    }
    if (auto p = oneOf(config["imageConfig"], "generation_config.image_config", "aspectRatio", kAspectRatios)) return p;
  }
  return std::nullopt;
}

// ffmpeg -f lavfi -i color=c=0x3a7d8c:s=64x64 -frames:v 1 -pix_fmt rgb24 -compression_level 9 teal.png:
// the smallest picture an export takes (a 1 × 1 one is refused as too small to play).
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x08, 0x02, 0x00, 0x00, 0x00, 0x25, 0x0b, 0xe6, 0x89, 0x00, 0x00, 0x00,
    0x09, 0x70, 0x48, 0x59, 0x73, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x4f, 0x25, 0xc4, 0xd6,
    0x00, 0x00, 0x00, 0x4f, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0xed, 0xcf, 0x41, 0x09, 0x00, 0x00, 0x08, 0x04,
    0xb0, 0xeb, 0x65, 0x35, 0x2b, 0xd8, 0xd9, 0x08, 0xbe, 0x85, 0xc1, 0x0a, 0x2c, 0xd5, 0xf3, 0x5a, 0x04, 0x04,
    0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
    0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04,
    0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x2e, 0x0b, 0xb1, 0x91, 0x41, 0x2d, 0x9b, 0x04, 0x9d,
    0x99, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// ffmpeg -f lavfi -i color=c=red:s=8x8 -frames:v 1 -q:v 31 red.jpg
const unsigned char kJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x00, 0x00, 0x01, 0x00, 0x01,
    0x00, 0x00, 0xff, 0xfe, 0x00, 0x10, 0x4c, 0x61, 0x76, 0x63, 0x35, 0x39, 0x2e, 0x33, 0x37, 0x2e, 0x31, 0x30,
    0x30, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x08, 0x3e, 0x3e, 0x49, 0x3e, 0x49, 0x55, 0x55, 0x55, 0x55, 0x55,
    0x55, 0x64, 0x5d, 0x64, 0x68, 0x68, 0x68, 0x64, 0x64, 0x64, 0x64, 0x68, 0x68, 0x68, 0x70, 0x70, 0x70, 0x83,
    0x83, 0x83, 0x70, 0x70, 0x70, 0x68, 0x68, 0x70, 0x70, 0x7c, 0x7c, 0x83, 0x83, 0x8f, 0x93, 0x8f, 0x87, 0x87,
    0x83, 0x87, 0x93, 0x93, 0x9b, 0x9b, 0x9b, 0xba, 0xba, 0xb2, 0xb2, 0xd9, 0xd9, 0xe0, 0xff, 0xff, 0xff, 0xff,
    0xc4, 0x00, 0x4c, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x06, 0x07, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03, 0x01, 0x22, 0x00,
    0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00,
    0x3f, 0x00, 0x8b, 0x00, 0x51, 0x7f, 0x7f, 0xff, 0xd9};

// Taking the array by reference keeps its length N, which has to be passed on: both pictures
// contain zero bytes, and a string built from the pointer alone would end at the first one, after
// 8 bytes of the PNG and 4 of the JPEG.
template <size_t N>
std::string bytesOf(const unsigned char (&data)[N]) {
  return std::string(reinterpret_cast<const char*>(data), N);
}

}  // namespace

// The string is built on the first call, which C++ makes thread-safe for a local static, and lives
// until the program ends, so callers may keep the reference.
const std::string& GoogleImages::png() {
  static const std::string bytes = bytesOf(kPng);
  return bytes;
}

const std::string& GoogleImages::jpeg() {
  static const std::string bytes = bytesOf(kJpeg);
  return bytes;
}

// Encoded once, since both handlers send this text; the call to png() builds the raw bytes first
// if nobody has asked for them yet.
const std::string& GoogleImages::pngBase64() {
  static const std::string text = encodeBase64(png());
  return text;
}

// The handlers capture nothing and use static data, so they stay valid even after this object is
// gone.
GoogleImages::GoogleImages(FakeApi& fake) {
  fake.onModelMethod("predict", isImagen, [](const std::string&, const Json& body) {
    if (auto problem = checkPredict(body)) return badRequest(*problem);
    // Without parameters or without sampleCount the answer holds four images; {"sampleCount": 2}
    // gives two identical predictions. The value has already been checked as an integer from 1 to
    // 4.
    int count = body.contains("parameters") ? body["parameters"].value("sampleCount", 4) : 4;
    std::string mime = "image/png";
    // Both contains() tests guard the lookups below them, because body is const and a missing key
    // may not be indexed. PNG stays the type when none is named.
    if (body.contains("parameters") && body["parameters"].contains("outputOptions")) {
      mime = body["parameters"]["outputOptions"].value("mimeType", mime);
    }
    // The check has let through just two types, so whatever is not JPEG is PNG. The JPEG is
    // encoded anew per request, the PNG comes from the cached text.
    const std::string image = mime == "image/jpeg" ? encodeBase64(jpeg()) : pngBase64();
    Json predictions = Json::array();
    for (int i = 0; i < count; ++i) predictions.push_back({{"bytesBase64Encoded", image}, {"mimeType", mime}});
    return Reply::json({{"predictions", predictions}});
  });
  fake.onModelMethod("generateContent", isGeminiImage, [](const std::string&, const Json& body) {
    if (auto problem = checkGenerateContent(body)) return badRequest(*problem);
    // The text part comes before the picture, so a caller that reads parts[0] alone finds no image
    // and has to search the list for inlineData.
    Json parts = Json::array({{{"text", "Here is the image you asked for."}},
                              {{"inlineData", {{"mimeType", "image/png"}, {"data", pngBase64()}}}}});
    return Reply::json({{"candidates", Json::array({{{"content", {{"role", "model"}, {"parts", parts}}},
                                                      {"finishReason", "STOP"}}})}});
  });
}

}  // namespace kx::fakeapi
