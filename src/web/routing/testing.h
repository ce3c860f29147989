#pragma once
// For the package's tests only: serving one request in-process, reading the
// error page of an answer, and what a call logs.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "platform/http/answer.h"
#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "platform/log/log.h"

namespace vrn::web::routing {

inline platform::http::Result Serve(const platform::http::Handler& h, const std::string& method,
                                    const std::string& target, const platform::http::Headers& headers = {},
                                    const std::string& body = {}) {
  platform::http::Request r(method, target, headers, body);
  platform::http::Answer a;
  h(a, r);
  return a.Finished();
}

// The title and message of an error page; modal for the fragment form.
struct ErrorPage {
  bool modal = false;
  std::string title;
  std::string message;
};

inline std::optional<ErrorPage> ReadErrorPage(const std::string& body) {
  static const std::regex full(R"(<h1 class="h3 card-title">(.*)</h1>\s*<p class="card-text">(.*)</p>)");
  static const std::regex modal(R"(id="modal-error-title">(.*)</h5>[\s\S]*<div class="modal-body">(.*)</div>)");
  std::smatch m;
  if (std::regex_search(body, m, full)) return ErrorPage{false, m[1], m[2]};
  if (std::regex_search(body, m, modal)) return ErrorPage{true, m[1], m[2]};
  return std::nullopt;
}

// The title of the result's error page; "" when the body is none.
inline std::string PageTitle(const platform::http::Result& r) {
  const auto page = ReadErrorPage(r.body);
  return page ? page->title : "";
}

// What f writes to standard error, the log included.
inline std::string StderrOf(const std::function<void()>& f) {
  platform::log::Init(false);
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace vrn::web::routing
