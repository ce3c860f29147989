#pragma once
// Static files below a root folder. Only what lies inside the root is ever
// served: a path segment "..", a NUL byte or a backslash, and any file whose
// real path (links resolved) is outside the real root, is answered with 404.
// Folders are never listed: one with an index.html serves that file, any
// other gives 404. Answers carry Last-Modified, and a request whose
// If-Modified-Since is not older than the file gets 304. The file is sent
// from its descriptor (http::BodyFile), never read whole into memory.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/handler.h"

namespace vrn::platform::fileserver {

struct Options {
  // Added to every answer with a file, for instance "Content-Security-Policy: sandbox".
  http::Headers headers{};
  // When not empty, a file whose media type is not in the list is sent with
  // "Content-Disposition: attachment", so that browsers save it rather than show it.
  std::vector<std::string> inlineTypes{};
  // A file that changed less than this before a request is looked up anew
  // for the next one too, rather than kept (see KnownFiles).
  std::chrono::milliseconds settle{1000};
};

// Serves GET and HEAD requests whose decoded path begins with prefix, with
// the rest of the path naming the file below root (relative to the working
// directory when root is relative). The request's own path is used, never a
// route parameter, so nothing is decoded twice. The handler keeps the files
// it served open (see KnownFiles): a known file costs one stat per request.
http::Handler Files(std::filesystem::path root, std::string prefix, Options options = {});

// Answers the request with the file that rest (a decoded path, "/"
// separating its segments) names below root, by the rules above; the
// request's method, If-Modified-Since and nothing else of it is read.
void Serve(const std::filesystem::path& root, std::string_view rest, const Options& options, http::Answer& a,
           const http::Request& r);

// The Content-Type for a file name by its extension (case ignored); none
// when the extension is unknown, and the type is then sniffed from the content.
std::optional<std::string> TypeByExtension(std::string_view fileName);

}  // namespace vrn::platform::fileserver
