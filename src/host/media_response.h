#pragma once
// Answers a media request from a file on disk with ordinary static-file semantics:
// byte ranges, If-None-Match / If-Modified-Since, HEAD, streamed in chunks.

#include "core/media_route.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kx {

void answerMedia(MediaRoute* route, const httplib::Request& request, httplib::Response& response);

}  // namespace kx
