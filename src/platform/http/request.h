#pragma once
// A request as handlers and filters see it: what the client sent, the route
// parameters the router found, and a context in which filters leave values
// for the filters and the handler after them. A request belongs to one
// thread of execution; nothing in it is locked.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/headers.h"
#include "platform/http/multipart.h"
#include "platform/http/values.h"

namespace vrn::platform::http {

// A key of the request context for values of type T. Keys are equal only to
// themselves and their copies: two keys with the same name are two keys.
template <typename T>
class ContextKey {
 public:
  explicit ContextKey(std::string name) : name_(std::move(name)), tag_(std::make_shared<const char>()) {}
  const std::string& Name() const { return name_; }

 private:
  friend class Request;
  std::string name_;
  std::shared_ptr<const char> tag_;  // its address is the key's identity
};

// How a body is to be read, decided by the Content-Type alone: its media
// type, the text before any parameters without the blanks and tabs around
// it, in any letter case. Whoever reads or shows a body asks this, so that a
// body is never read as a form by one and shown as something else by another.
enum class BodyType { Other, Form, JSON, Multipart };
BodyType BodyTypeOf(std::string_view contentType);

class Request {
 public:
  // target is the raw request target, as in the request line: "/a%20b?x=1".
  // Throws Error when it is not an absolute path, holds a control byte or a
  // '%' without two hex digits in its path.
  Request(std::string method, std::string target, Headers headers = {}, std::string body = {},
          std::string remoteAddr = {});

  const std::string& Method() const { return method_; }
  const std::string& Target() const { return target_; }
  const std::string& EscapedPath() const { return escapedPath_; }  // the target up to '?'
  const std::string& Path() const { return path_; }                // EscapedPath decoded once
  const std::string& RawQuery() const { return rawQuery_; }        // after '?', as sent
  const Headers& Header() const { return headers_; }
  const std::string& Body() const { return body_; }
  const std::string& RemoteAddr() const { return remoteAddr_; }  // "ip:port" of the peer
  BodyType TypeOfBody() const;

  // The first value of the name in the query.
  std::optional<std::string> Query(std::string_view name) const;
  const Values& QueryValues() const;
  // The form body's value for POST, PUT, PATCH and DELETE requests whose body
  // is of BodyType::Form or BodyType::Multipart (its parts that are no
  // files), else the query's. The body stays as it came: each lookup reads
  // it where it lies and copies only the value it returns, so a large body
  // is held once, however often it is read. A multipart body that does not
  // parse holds no values.
  std::optional<std::string> FormValue(std::string_view name) const;
  // The form body's value only, never the query's.
  std::optional<std::string> PostFormValue(std::string_view name) const;
  // The first file part of that name in a multipart/form-data body.
  std::optional<FilePart> FormFile(std::string_view name) const;
  // The value of the first cookie of that name.
  std::optional<std::string> Cookie(std::string_view name) const;

  // Route parameters, set by the router before the route's filters run.
  std::optional<std::string> Param(std::string_view name) const;
  void SetParams(std::vector<std::pair<std::string, std::string>> params) { params_ = std::move(params); }

  // Puts a value into the request context; it replaces any earlier value of
  // the key and is seen by everyone holding this request.
  template <typename T>
  void SetValue(const ContextKey<T>& key, T value) {
    auto stored = std::make_shared<T>(std::move(value));
    for (auto& [tag, v] : context_) {
      if (tag == key.tag_.get()) {
        v = std::move(stored);
        return;
      }
    }
    context_.emplace_back(key.tag_.get(), std::move(stored));
  }

  // The value of the key; nullptr when there is none.
  template <typename T>
  T* Value(const ContextKey<T>& key) {
    for (auto& [tag, v] : context_) {
      if (tag == key.tag_.get()) return static_cast<T*>(v.get());
    }
    return nullptr;
  }
  template <typename T>
  const T* Value(const ContextKey<T>& key) const {
    return const_cast<Request*>(this)->Value(key);
  }

 private:
  // The body's type as far as forms go: Other unless the method carries a form.
  BodyType formType() const;
  // Whether a multipart body is complete; checked once.
  bool wholeMultipart(std::string_view boundary) const;
  // Calls found with the first part of the name that is a file (or is none)
  // in a complete multipart body.
  void visitNamed(std::string_view name, bool file, const std::function<void(const PartView&)>& found) const;

  std::string method_;
  std::string target_;
  std::string escapedPath_;
  std::string path_;
  std::string rawQuery_;
  Headers headers_;
  std::string body_;
  std::string remoteAddr_;
  mutable std::optional<Values> query_;
  mutable std::optional<BodyType> bodyType_;
  mutable std::optional<bool> wholeMultipart_;
  std::vector<std::pair<std::string, std::string>> params_;
  std::vector<std::pair<const void*, std::shared_ptr<void>>> context_;
};

}  // namespace vrn::platform::http
