#include "platform/http/request.h"

#include <fmt/format.h>

#include "platform/http/cookie.h"
#include "platform/http/error.h"
#include "platform/http/escape.h"
#include "platform/text/text.h"

namespace vrn::platform::http {
namespace {

bool carriesForm(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

}  // namespace

BodyType BodyTypeOf(std::string_view contentType) {
  std::string_view type = contentType.substr(0, contentType.find(';'));
  const std::size_t first = type.find_first_not_of(" \t");
  if (first == std::string_view::npos) return BodyType::Other;
  type = type.substr(first, type.find_last_not_of(" \t") + 1 - first);
  if (EqualFold(type, "application/x-www-form-urlencoded")) return BodyType::Form;
  if (EqualFold(type, "application/json")) return BodyType::JSON;
  if (EqualFold(type, "multipart/form-data")) return BodyType::Multipart;
  return BodyType::Other;
}

Request::Request(std::string method, std::string target, Headers headers, std::string body, std::string remoteAddr)
    : method_(std::move(method)),
      target_(std::move(target)),
      headers_(std::move(headers)),
      body_(std::move(body)),
      remoteAddr_(std::move(remoteAddr)) {
  if (target_.empty() || target_.front() != '/' || HasControlByte(target_)) {
    throw Error(fmt::format("invalid request target {}", text::Quote(target_)));
  }
  const std::size_t q = target_.find('?');
  escapedPath_ = target_.substr(0, q);
  if (q != std::string::npos) rawQuery_ = target_.substr(q + 1);
  auto decoded = Unescape(escapedPath_);
  if (!decoded) throw Error(fmt::format("invalid escape in request path {}", text::Quote(escapedPath_)));
  path_ = std::move(*decoded);
}

const Values& Request::QueryValues() const {
  if (!query_) query_ = ParseQuery(rawQuery_);
  return *query_;
}

std::optional<std::string> Request::Query(std::string_view name) const { return QueryValues().Get(name); }

BodyType Request::TypeOfBody() const { return BodyTypeOf(headers_.Get("Content-Type").value_or("")); }

const Values& Request::postForm() const {
  if (!postForm_) {
    const bool urlencoded = carriesForm(method_) && TypeOfBody() == BodyType::Form;
    postForm_ = urlencoded ? ParseQuery(body_) : Values();
  }
  return *postForm_;
}

std::optional<std::string> Request::FormValue(std::string_view name) const {
  if (auto v = postForm().Get(name)) return v;
  return Query(name);
}

std::optional<std::string> Request::PostFormValue(std::string_view name) const { return postForm().Get(name); }

std::optional<std::string> Request::Cookie(std::string_view name) const { return ReadCookie(headers_, name); }

std::optional<std::string> Request::Param(std::string_view name) const {
  for (const auto& [n, v] : params_) {
    if (n == name) return v;
  }
  return std::nullopt;
}

}  // namespace vrn::platform::http
