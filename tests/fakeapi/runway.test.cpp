// The fake Runway API asks what the real one asks: the bearer key and the version header
// on every API request, the JSON type with a body and never without one; and its upload
// and result addresses refuse the API's headers.

#include <gtest/gtest.h>

#include <httplib.h>

#include "fakeapi/fake_api.h"
#include "fakeapi/runway.h"

namespace kx::fakeapi {
namespace {

// The pair of headers an accepted API request needs. Tests that want a refusal leave one out or
// change it.
httplib::Headers apiHeaders(const std::string& key) {
  return {{"Authorization", "Bearer " + key}, {"X-Runway-Version", "2024-11-06"}};
}

TEST(FakeRunway, AsksForTheBearerKeyTheVersionAndTheRightType) {
  FakeApi fake;
  fake.start();
  httplib::Client client("127.0.0.1", fake.port());
  struct Case {
    const char* name;
    httplib::Headers headers;
    bool body;
    // A missing or wrong key is answered with 401, a missing or outdated version with 400, so the
    // status tells which of the two headers was at fault.
    int status;
  } cases[] = {
      {"all right, GET", apiHeaders("fake-runway-key"), false, 200},
      {"wrong key", apiHeaders("other"), false, 401},
      {"no key", {{"X-Runway-Version", "2024-11-06"}}, false, 401},
      {"no version", {{"Authorization", "Bearer fake-runway-key"}}, false, 400},
      {"old version", {{"Authorization", "Bearer fake-runway-key"}, {"X-Runway-Version", "2024-09-13"}}, false, 400},
  };
  for (const auto& c : cases) {
    auto answer = client.Get("/v1/organization", c.headers);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->body;
  }
  // The same headers passed above without a type, so the 400 comes from naming a content type on a
  // request that has no body.
  auto typed = apiHeaders("fake-runway-key");
  typed.emplace("Content-Type", "application/json");
  auto getWithType = client.Get("/v1/organization", typed);
  EXPECT_EQ(getWithType->status, 400);
  // The reverse case: there is a body, but the caller names no type for it.
  auto postWithoutType = client.Post("/v1/uploads", apiHeaders("fake-runway-key"), "{}", "");
  EXPECT_EQ(postWithoutType->status, 400);
  auto created = client.Post("/v1/uploads", apiHeaders("fake-runway-key"), R"({"filename":"a.png","type":"image/png"})",
                             "application/json");
  ASSERT_EQ(created->status, 200) << created->body;
  auto upload = nlohmann::json::parse(created->body);
  EXPECT_TRUE(upload["uploadUrl"].get<std::string>().starts_with("http://localhost:"));
  EXPECT_EQ(upload["runwayUri"], "runway://" + upload["id"].get<std::string>());
}

TEST(FakeRunway, TheUploadAddressRefusesTheKeyAndCountsWhatArrives) {
  FakeApi fake;
  fake.start();
  httplib::Client client("127.0.0.1", fake.port());
  auto created = client.Post("/v1/uploads", apiHeaders("fake-runway-key"),
                             R"({"filename":"clip.mp4","type":"ephemeral"})", "application/json");
  std::string id = nlohmann::json::parse(created->body)["id"];
  // The refused attempt must leave the upload untouched: it is still not transferred afterwards,
  // and the same id accepts the plain PUT that follows.
  auto withKey = client.Put("/_upload/" + id, apiHeaders("fake-runway-key"), "bytes", "video/mp4");
  EXPECT_EQ(withKey->status, 400);
  EXPECT_FALSE(fake.runway().uploads().at(0).transferred);
  auto plain = client.Put("/_upload/" + id, "bytes", "video/mp4");
  EXPECT_EQ(plain->status, 200);
  // This is a copy taken after the second PUT; the earlier look at the record would not show the
  // bytes.
  auto received = fake.runway().uploads().at(0);
  EXPECT_TRUE(received.transferred);
  EXPECT_EQ(received.bytes, "bytes");
  EXPECT_EQ(received.contentType, "video/mp4");
}

TEST(FakeRunway, TheProgramsControlEndpointScriptsTasksAndCredits) {
  FakeApi fake;
  fake.start();
  httplib::Client client("127.0.0.1", fake.port());
  // The script is sent without key or version header. It sets the state that the API calls below
  // read back: the balance of 5 in the organization, and the failure text in the task.
  auto scripted = client.Post("/_fake/runway", R"({"failure":"nope","creditBalance":5,"credits":9})", "application/json");
  ASSERT_EQ(scripted->status, 200);
  auto org = client.Get("/v1/organization", apiHeaders("fake-runway-key"));
  EXPECT_EQ(nlohmann::json::parse(org->body)["creditBalance"], 5);
  auto task = client.Post("/v1/text_to_image", apiHeaders("fake-runway-key"),
                          R"({"model":"gen4_image","promptText":"p","ratio":"1920:1080"})", "application/json");
  // A scripted failure does not stop the submission. The task is created with 200, and the failure
  // comes out later, while polling.
  ASSERT_EQ(task->status, 200) << task->body;
  std::string id = nlohmann::json::parse(task->body)["id"];
  // Each poll moves the task on: the first sees RUNNING, the second FAILED with the scripted text.
  // A poll added in between would change what the next one sees.
  auto first = client.Get("/v1/tasks/" + id, apiHeaders("fake-runway-key"));
  EXPECT_EQ(nlohmann::json::parse(first->body)["status"], "RUNNING");
  auto second = client.Get("/v1/tasks/" + id, apiHeaders("fake-runway-key"));
  EXPECT_EQ(nlohmann::json::parse(second->body)["status"], "FAILED");
  EXPECT_EQ(nlohmann::json::parse(second->body)["failure"], "nope");
  auto badRatio = client.Post("/v1/text_to_video", apiHeaders("fake-runway-key"),
                              R"({"model":"gen4.5","promptText":"p","ratio":"1104:832","duration":5})", "application/json");
  // A request the API would not take is refused when it is posted, so no task exists to poll,
  // unlike the scripted failure above.
  EXPECT_EQ(badRatio->status, 400);
}

}  // namespace
}  // namespace kx::fakeapi
