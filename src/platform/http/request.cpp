/*
 * Splits and decodes the request target once at construction, and reads the query and body only
 * when asked. The parsed query, the body's type and the completeness of a multipart body are each
 * kept after first use. Form lookups first settle the type by method and Content-Type, then search
 * the body in place and copy out just the match.
 */
#include "platform/http/request.h"

#include <fmt/format.h>

#include "platform/http/cookie.h"
#include "platform/http/error.h"
#include "platform/http/escape.h"
#include "platform/http/multipart.h"
#include "platform/text/text.h"

namespace vrn::platform::http {
namespace {

// Method names are compared in exact case, so "post" carries no form.
bool carriesForm(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

}  // namespace

// " Application/JSON ; charset=utf-8" is cut at the semicolon, trimmed and matched in any case,
// giving JSON. An empty or blank type gives Other.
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
  // The checks read the member, because the parameter has already been moved from.
  if (target_.empty() || target_.front() != '/' || HasControlByte(target_)) {
    throw Error(fmt::format("invalid request target {}", text::Quote(target_)));
  }
  // "/a%20b?x=1" gives the escaped path "/a%20b", the raw query "x=1" and the path "/a b".
  // Splitting comes before decoding, so an escaped "%3F" stays part of the path.
  const std::size_t q = target_.find('?');
  escapedPath_ = target_.substr(0, q);
  if (q != std::string::npos) rawQuery_ = target_.substr(q + 1);
  auto decoded = Unescape(escapedPath_);
  if (!decoded) throw Error(fmt::format("invalid escape in request path {}", text::Quote(escapedPath_)));
  path_ = std::move(*decoded);
}

// The reference points into the cached values and lasts as long as the request does.
const Values& Request::QueryValues() const {
  if (!query_) query_ = ParseQuery(rawQuery_);
  return *query_;
}

std::optional<std::string> Request::Query(std::string_view name) const { return QueryValues().Get(name); }


BodyType Request::TypeOfBody() const {
  if (!bodyType_) bodyType_ = BodyTypeOf(headers_.Get("Content-Type").value_or(""));
  return *bodyType_;
}

BodyType Request::formType() const { return carriesForm(method_) ? TypeOfBody() : BodyType::Other; }

// The result is kept without its boundary. That holds because the boundary comes from this
// request's own headers, which do not change after construction.
bool Request::wholeMultipart(std::string_view boundary) const {
  if (!wholeMultipart_) wholeMultipart_ = VisitMultipart(body_, boundary, [](const PartView&) { return true; });
  return *wholeMultipart_;
}

// Goes over the body twice at first: once to the end to make sure it is complete, then up to the
// match. Without the first pass, a value from a truncated body could be returned. The view given
// to found points into body_, so callers copy what they keep.
void Request::visitNamed(std::string_view name, bool file, const std::function<void(const PartView&)>& found) const {
  const auto boundary = MultipartBoundary(headers_.Get("Content-Type").value_or(""));
  if (!boundary || !wholeMultipart(*boundary)) return;
  VisitMultipart(body_, *boundary, [&](const PartView& p) {
    // A part of the right name but the wrong kind is passed over, so a file and a value may share
    // a name.
    if (p.name != name || p.fileName.has_value() != file) return true;
    found(p);
    return false;
  });
}

std::optional<std::string> Request::PostFormValue(std::string_view name) const {
  switch (formType()) {
    case BodyType::Form: return LookupQuery(body_, name);
    case BodyType::Multipart: {
      std::optional<std::string> found;
      visitNamed(name, false, [&found](const PartView& p) { found = std::string(p.content); });
      return found;
    }
    default: return std::nullopt;
  }
}

std::optional<FilePart> Request::FormFile(std::string_view name) const {
  std::optional<FilePart> found;
  if (formType() != BodyType::Multipart) return found;
  visitNamed(name, true, [&found](const PartView& p) {
    found = FilePart{std::string(p.name), std::string(*p.fileName), std::string(p.contentType), std::string(p.content)};
  });
  return found;
}

// A form value that is present but empty still wins over the query, since presence is tested and
// not the text.
std::optional<std::string> Request::FormValue(std::string_view name) const {
  if (auto v = PostFormValue(name)) return v;
  return Query(name);
}

std::optional<std::string> Request::Cookie(std::string_view name) const { return ReadCookie(headers_, name); }

std::optional<std::string> Request::Param(std::string_view name) const {
  // With duplicate names the first parameter wins.
  for (const auto& [n, v] : params_) {
    if (n == name) return v;
  }
  return std::nullopt;
}

}  // namespace vrn::platform::http
