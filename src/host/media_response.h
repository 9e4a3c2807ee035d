#pragma once
// Answers a media request from the file the route opened, with ordinary static-file
// semantics: byte ranges, If-None-Match / If-Modified-Since, HEAD, streamed in chunks.

#include <cstddef>

#include "core/media_route.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kx {

// Settles `request.ranges` against the file before httplib writes the answer.
void answerMedia(MediaRoute* route, httplib::Request& request, httplib::Response& response);

}  // namespace kx
