#pragma once
// Veo's ":predictLongRunning" and the polls of its operations. A valid submission starts an
// operation that answers its polls as the current script says: failing polls first, then
// "still generating" until it is done, then the video inline, by address, both, or not at
// all, or the filter reasons, or an operation error.

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kx::fakeapi {

class FakeApi;
struct Reply;

struct VeoScript {
  enum class Delivery {
    Inline,            // "encodedVideo"
    InlineBytes,       // "bytesBase64Encoded"
    Address,           // "uri" on the API's host
    InlineAndAddress,  // both "encodedVideo" and "uri"
    OtherHost,         // "uri" on the storage host
    Redirect,          // "uri" on the API's host, which redirects to the storage host
    Empty,             // a sample without video data
  };
  int pollsUntilDone = 1;            // the poll (after the failing ones) that finds it done
  std::vector<int> failingPolls;     // the statuses of the first polls (5xx: an HTML page)
  Delivery delivery = Delivery::Inline;
  bool secondPlace = false;          // samples in "response"."generatedSamples"
  std::vector<std::string> filterReasons;  // non-empty: no samples, these reasons
  int errorCode = 0;                 // non-zero: the operation ends with this error
  std::string errorMessage;
  size_t videoBytes = 4096;
  bool closeMidBody = false;         // a download breaks off half-way

  static VeoScript fromJson(const nlohmann::json& j);
};

class GoogleVeo {
 public:
  explicit GoogleVeo(FakeApi& fake);
  void setScript(VeoScript script);
  // The id of the latest video an operation delivered ("" before any).
  std::string lastVideo() const;

 private:
  Reply finished(const VeoScript& script, const std::string& name);

  FakeApi& fake_;
  mutable std::mutex mutex_;
  VeoScript script_;
  std::string lastVideo_;
};

}  // namespace kx::fakeapi
