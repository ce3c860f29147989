#include "platform/http/answer.h"

#include "platform/http/sniff.h"
#include "platform/http/status.h"

namespace vrn::platform::http {

Answer::Answer(std::string buffer) : body_(std::move(buffer)) { body_.clear(); }

void Answer::WriteHeader(int status) {
  if (written_) return;
  written_ = true;
  status_ = status;
  sentHeaders_ = headers_;
}

void Answer::Write(std::string_view data) {
  WriteHeader(200);
  body_.append(data);
}

void Answer::SetCookie(const Cookie& cookie) {
  if (auto v = cookie.String(); !v.empty()) headers_.Add("Set-Cookie", std::move(v));
}

void Answer::Reset() { *this = Answer(); }

void Answer::completeHeaders(Result& r) const {
  r.status = status_;
  r.headers = written_ ? sentHeaders_ : headers_;
  if (!StatusAllowsBody(r.status)) {
    r.body.clear();
  } else if (!r.body.empty() && !r.headers.Has("Content-Type")) {
    r.headers.Set("Content-Type", DetectContentType(r.body));
  }
  r.headers.Set("X-Content-Type-Options", "nosniff");
}

Result Answer::Finished() const {
  Result r;
  r.body = body_;
  completeHeaders(r);
  return r;
}

Result Answer::TakeFinished() {
  Result r;
  r.body = std::move(body_);
  body_.clear();
  completeHeaders(r);
  return r;
}

}  // namespace vrn::platform::http
