#include "platform/http/answer.h"

#include "platform/http/sniff.h"
#include "platform/http/status.h"

namespace vrn::platform::http {

Answer::Answer(std::string buffer, StreamSink* sink) : body_(std::move(buffer)), sink_(sink) { body_.clear(); }

Headers& Answer::Header() {
  if (!written_) return headers_;
  if (!late_) late_ = headers_;
  return *late_;
}

const Headers& Answer::Header() const { return late_ ? *late_ : headers_; }

void Answer::WriteHeader(int status) {
  if (written_) {
    // An error answer that comes after the first piece: the stream is broken.
    if (begun_ && status != status_) broken_ = true;
    return;
  }
  written_ = true;
  status_ = status;
}

void Answer::Write(std::string_view data) {
  WriteHeader(200);
  if (file_ || broken_ || gone_) return;
  body_.append(data);
  if (streaming_ && sink_ && body_.size() >= kStreamPiece) pushPiece();
}

void Answer::WriteOwned(std::string&& data) {
  if (!body_.empty() || streaming_ || file_ || broken_ || gone_) return Write(std::string_view(data));
  WriteHeader(200);
  body_ = std::move(data);
}

void Answer::SetCookie(const Cookie& cookie) {
  if (auto v = cookie.String(); !v.empty()) Header().Add("Set-Cookie", std::move(v));
}

void Answer::SendFile(std::shared_ptr<const BodyFile> file) {
  WriteHeader(200);
  if (broken_ || begun_) return;
  body_.clear();
  file_ = std::move(file);
}

void Answer::Stream() { streaming_ = true; }

void Answer::Reset() {
  if (begun_) {
    broken_ = true;
    body_.clear();
    return;
  }
  StreamSink* sink = sink_;
  *this = Answer();
  sink_ = sink;
}

void Answer::pushPiece() {
  if (!begun_) {
    begun_ = true;
    Result head;
    head.headers = headers_;
    completeHeaders(head, body_);
    if (!sink_->Begin(std::move(head))) gone_ = true;
  }
  if (gone_ || !StatusAllowsBody(status_)) {
    body_.clear();
  } else if (!sink_->Push(body_)) {
    gone_ = true;
    body_.clear();
  }
}

namespace {

bool isHTML(std::string_view contentType) {
  constexpr std::string_view kHTML = "text/html";
  return contentType.size() >= kHTML.size() && EqualFold(contentType.substr(0, kHTML.size()), kHTML) &&
         (contentType.size() == kHTML.size() || contentType[kHTML.size()] == ';' ||
          contentType[kHTML.size()] == ' ');
}

// No page of ours is meant to be shown inside another's frame, where a
// visitor could be made to click it unawares. Both headers, for browsers
// that know only the older one; a policy the handler set stays, as a
// second policy that browsers enforce as well.
void refuseFraming(Headers& h) {
  h.Set("X-Frame-Options", "DENY");
  h.Add("Content-Security-Policy", "frame-ancestors 'none'");
}

}  // namespace

void Answer::completeHeaders(Result& r, std::string_view content) const {
  r.status = status_;
  if (!StatusAllowsBody(r.status)) {
    r.body.clear();
    r.file.reset();
  } else if (!content.empty() && !r.headers.Has("Content-Type")) {
    r.headers.Set("Content-Type", DetectContentType(content));
  }
  r.headers.Set("X-Content-Type-Options", "nosniff");
  if (isHTML(r.headers.Get("Content-Type").value_or(""))) refuseFraming(r.headers);
}

Result Answer::Finished() const {
  Result r;
  if (begun_) {
    r.stream = broken_ ? Result::Stream::kBroken : Result::Stream::kEnded;
    r.body = body_;
    return r;
  }
  r.headers = headers_;
  r.body = file_ ? file_->ReadAll() : body_;
  completeHeaders(r, r.body);
  return r;
}

Result Answer::TakeFinished() {
  Result r;
  if (begun_) {
    r.stream = broken_ ? Result::Stream::kBroken : Result::Stream::kEnded;
    r.body = std::move(body_);
    body_.clear();
    return r;
  }
  r.headers = std::move(headers_);
  headers_ = Headers();
  late_.reset();
  r.body = std::move(body_);
  body_.clear();
  r.file = std::move(file_);
  completeHeaders(r, r.file ? r.file->Prefix() : std::string_view(r.body));
  return r;
}

}  // namespace vrn::platform::http
