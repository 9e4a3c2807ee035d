/*
 * Lets a browser test steer and watch the desktop side over HTTP. Posted answers go into a queue
 * from which the app's dialogs take one each, in order; the dialog requests and the opener's
 * targets can be read back. A drop is passed to the app as an event. The dialogs and the opener
 * lock their lists, since HTTP handlers and the app may use them from different threads.
 */
#include "test_controls.h"

#include <httplib.h>

#include "app/wiring.h"
#include "core/log.h"
#include "core/text.h"
#include "http_json.h"

namespace kx::devhost {

void QueuedDialogs::enqueue(std::vector<std::string> answers) {
  std::lock_guard lock(mutex_);
  for (auto& a : answers) answers_.push_back(std::move(a));
}

std::vector<DialogRequest> QueuedDialogs::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

std::optional<std::string> QueuedDialogs::next(const DialogRequest& request) {
  std::lock_guard lock(mutex_);
  // Recorded before the queue is looked at, so dialogs without an answer are listed too.
  asked_.push_back(request);
  // Does not wait for an answer, so a test must queue it before it triggers the dialog.
  if (answers_.empty()) {
    log::linef("[App] devhost: dialog {} asked with no queued answer; cancelled", quote(request.title));
    return std::nullopt;
  }
  std::string answer = std::move(answers_.front());
  answers_.pop_front();
  // An empty string means cancelled, as the endpoint takes strings only: ["", "/a"] cancels the
  // first dialog and answers the second with /a.
  if (answer.empty()) return std::nullopt;
  return answer;
}

Result<void> RecordingOpener::open(const std::string& target) {
  std::lock_guard lock(mutex_);
  opened_.push_back(target);
  return {};
}

std::vector<std::string> RecordingOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void serveTestControls(httplib::Server& server, App& app, QueuedDialogs& dialogs, RecordingOpener& opener) {
  server.Post("/_devhost/dialog", [&dialogs](const httplib::Request& request, httplib::Response& response) {
    auto body = parseBody(request, response);
    if (!body) return;
    auto answers = body->find("answers");
    // The whole list is checked before anything is queued, so a 400 leaves the queue as it was.
    if (answers == body->end() || !answers->is_array() ||
        !std::all_of(answers->begin(), answers->end(), [](const Json& a) { return a.is_string(); })) {
      return answerError(response, 400, "answers must be a list of strings");
    }
    dialogs.enqueue(answers->get<std::vector<std::string>>());
    answerOk(response, nullptr);
  });
  server.Get("/_devhost/dialogs", [&dialogs](const httplib::Request&, httplib::Response& response) {
    OrderedJson asked = OrderedJson::array();
    for (const auto& request : dialogs.asked()) {
      asked.push_back({{"title", request.title}, {"defaultName", request.defaultName}, {"defaultFolder", request.defaultFolder}});
    }
    answerOk(response, asked);
  });
  server.Post("/_devhost/drop", [&app](const httplib::Request& request, httplib::Response& response) {
    auto body = parseBody(request, response);
    if (!body) return;
    // The body's nesting is bounded by parseBody; its members move into the event whole.
    Json event{{"droppedFiles", Json::array()}, {"dropTargetDetails", nullptr}};
    // Absent members keep their defaults: {"paths": ["/a"]} gives droppedFiles ["/a"] and null
    // dropTargetDetails.
    if (auto paths = body->find("paths"); paths != body->end()) event["droppedFiles"] = std::move(*paths);
    if (auto details = body->find("details"); details != body->end()) event["dropTargetDetails"] = std::move(*details);
    app.onFilesDropped(event);
    answerOk(response, nullptr);
  });
  server.Get("/_devhost/opened", [&opener](const httplib::Request&, httplib::Response& response) {
    answerOk(response, OrderedJson(opener.opened()));
  });
}

}  // namespace kx::devhost
