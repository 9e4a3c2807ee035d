#pragma once
// A fixed stub the page asks for its state at start.

#include <string>
#include <vector>

#include "core/json.h"
#include "core/page_methods.h"
#include "core/service.h"

namespace kx {

struct DemoState {
  bool active = false;
  // Always empty; kept so the record keeps its documented shape. Empty fields are left
  // out of the JSON.
  std::string imagePath, audioPath, videoPath, imageURL, audioURL, videoURL;
  long long imageSize = 0, audioSize = 0, videoSize = 0;
  double audioDuration = 0, videoDuration = 0;
  int audioPeakCount = 0, videoPeakCount = 0;
};

void to_json(OrderedJson& j, const DemoState& state);

class DemoService final : public Service {
 public:
  static constexpr std::string_view kPageName = "DemoService";
  [[nodiscard]] std::string name() const override { return std::string(kPageName); }
  // What the page may call, with the member function answering each (core/page_methods.h).
  static constexpr auto pageMethods() {
    return std::tuple{PageMethod{"GetState", &DemoService::GetState},
                      PageMethod{"MarkUIReady", &DemoService::MarkUIReady}};
  }
  void bindMethods(MethodTable& methods) override;

  Result<DemoState> GetState();
  Result<void> MarkUIReady(std::vector<std::string> ids);
};

}  // namespace kx
