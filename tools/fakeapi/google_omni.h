#pragma once
// The Omni model "gemini-omni-flash": ":predictLongRunning" (a generation from a prompt and
// inline references) and ":editVideoLongRunning" (a change of a conversation's video),
// and the polls of their operations. Submissions are checked as the real service would:
// the shape of the body, the parts, their types and base64, the parameters. A valid one
// starts an operation whose polls follow the current script.

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kx::fakeapi {

class FakeApi;
struct Reply;

struct OmniScript {
  enum class Delivery {
    Inline,          // "bytesBase64Encoded"
    Address,         // "uri" on the API's host
    AddressWithKey,  // "uri" on the API's host that already carries "key=" (a key of its own)
    OtherHost,       // "uri" on the storage host
    Empty,           // a sample without video data
    NoSamples,       // done, and no samples at all
  };
  // What the first polls answer, before the operation's own: a status (5xx: an HTML
  // page, else the API's error object), "broken" (the body breaks off half-way) or
  // "garbled" (200 with a body that is not JSON). In JSON: [503, "broken", "garbled"].
  struct Trouble {
    int status = 0;  // 0: see `broken`
    bool broken = false;
  };
  std::vector<Trouble> firstPolls;
  int pollsUntilDone = 1;  // the poll (after the troubled ones) that finds it done
  Delivery delivery = Delivery::Inline;
  std::string mimeType = "video/mp4";  // "" leaves the member out
  int errorCode = 0;                   // non-zero: the operation ends with this error
  std::string errorMessage;
  std::string errorStatus;
  bool noName = false;  // the submission answers without an operation name
  size_t videoBytes = 4096;
  bool closeMidBody = false;  // a download breaks off half-way

  static OmniScript fromJson(const nlohmann::json& j);
};

class GoogleOmni {
 public:
  explicit GoogleOmni(FakeApi& fake);
  void setScript(OmniScript script);
  // The id of the latest video an operation delivered ("" before any).
  std::string lastVideo() const;

 private:
  Reply submit(const std::string& model);
  Reply finished(const OmniScript& script, const std::string& name);

  FakeApi& fake_;
  mutable std::mutex mutex_;
  OmniScript script_;
  std::string lastVideo_;
};

}  // namespace kx::fakeapi
