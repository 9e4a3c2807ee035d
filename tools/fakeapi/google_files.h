#pragma once
// Gemini's files API: the resumable upload (a start request on "/upload/v1beta/files"
// answered with a session address on the same host, then the bytes posted to that
// address), the file's record while it is processed, and its deletion. The session
// address refuses a request that carries the key: the key belongs to the API's own calls.
// What a test sets: how many answers say PROCESSING, whether processing ends FAILED, and
// an upload address on another host.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

namespace kx::fakeapi {

class FakeApi;

struct FilesScript {
  // Answers of the file's record that say PROCESSING before the final state, the upload's
  // own answer first: 2 is the upload's and one poll's.
  int processingPolls = 0;
  bool fails = false;         // the final state is FAILED rather than ACTIVE
  bool foreignUpload = false;  // the upload address names "localhost", not the base's host
};

class GoogleFiles {
 public:
  explicit GoogleFiles(FakeApi& fake);
  // Control: {"processingPolls": N, "fails": bool, "foreignUpload": bool}.
  void set(FilesScript script);
  // The names ("files/<id>") of the files uploaded and not deleted.
  [[nodiscard]] std::vector<std::string> stored() const;
  // Whether `uri` names a stored file that is ACTIVE, and its MIME type.
  [[nodiscard]] bool active(const std::string& uri, std::string* mimeType = nullptr) const;

 private:
  struct Session {
    unsigned long long size = 0;
    std::string mimeType;
  };
  struct File {
    std::string mimeType;
    unsigned long long size = 0;
    int pollsLeft = 0;
    bool fails = false;
  };
  void start(const httplib::Request& request, httplib::Response& response);
  void upload(const httplib::Request& request, httplib::Response& response);
  // The file's record as now answered; a PROCESSING answer uses up one of its count.
  std::string record(const std::string& id, File& file) const;

  FakeApi& fake_;
  mutable std::mutex mutex_;
  FilesScript script_;
  int next_ = 0;
  std::map<std::string, Session> sessions_;
  std::map<std::string, File> files_;  // by id
};

}  // namespace kx::fakeapi
