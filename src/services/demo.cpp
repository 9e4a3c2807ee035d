/*
 * Answers the page with a constant, inactive state and accepts its ready message without using it.
 * The conversion writes "active" every time and the other fields only when they are set, so what
 * GetState returns becomes just {"active": false}.
 */
#include "services/demo.h"

namespace kx {

void to_json(OrderedJson& j, const DemoState& state) {
  j = OrderedJson{{"active", state.active}};
  auto text = [&](const char* key, const std::string& value) { if (!value.empty()) j[key] = value; };
  // The generic parameter lets one helper write the long long, double and int fields without
  // converting them.
  auto number = [&](const char* key, auto value) { if (value != 0) j[key] = value; };
  text("imagePath", state.imagePath);
  text("audioPath", state.audioPath);
  text("videoPath", state.videoPath);
  text("imageURL", state.imageURL);
  text("audioURL", state.audioURL);
  text("videoURL", state.videoURL);
  number("imageSize", state.imageSize);
  number("audioSize", state.audioSize);
  number("videoSize", state.videoSize);
  number("audioDuration", state.audioDuration);
  number("videoDuration", state.videoDuration);
  number("audioPeakCount", state.audioPeakCount);
  number("videoPeakCount", state.videoPeakCount);
}

void DemoService::bindMethods(MethodTable& methods) { bindPageMethods(methods, this); }

Result<DemoState> DemoService::GetState() { return DemoState{}; }

Result<void> DemoService::MarkUIReady(std::vector<std::string>) { return {}; }

}  // namespace kx
