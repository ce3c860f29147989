#include "platform/http/answer.h"

#include "platform/http/sniff.h"
#include "platform/http/spool.h"
#include "platform/http/status.h"

namespace vrn::platform::http {

namespace {

// A piece of a pulled body that an answer without a server makes at once.
constexpr std::size_t kHeldPiece = std::size_t{256} << 10;

}  // namespace

Answer::Answer(std::string buffer, Spool* spool, Delivery delivery)
    : body_(std::move(buffer)), spool_(spool), delivery_(delivery) {
  body_.clear();
}

Headers& Answer::Header() {
  if (!written_) return headers_;
  if (!late_) late_ = headers_;
  return *late_;
}

const Headers& Answer::Header() const { return late_ ? *late_ : headers_; }

void Answer::WriteHeader(int status) {
  if (written_) return;
  written_ = true;
  status_ = status;
}

void Answer::Write(std::string_view data) {
  WriteHeader(200);
  if (file_ || drawn_ || Refused()) return;
  body_.append(data);
  if (streaming_ && spool_ && body_.size() >= kStreamHeld) spill();
}

void Answer::WriteOwned(std::string&& data) {
  if (!body_.empty() || streaming_ || file_ || drawn_ || Refused()) return Write(std::string_view(data));
  WriteHeader(200);
  body_ = std::move(data);
}

void Answer::SetCookie(const Cookie& cookie) {
  if (auto v = cookie.String(); !v.empty()) Header().Add("Set-Cookie", std::move(v));
}

void Answer::SendFile(std::shared_ptr<const BodyFile> file) {
  WriteHeader(200);
  body_.clear();
  if (spool_) spool_->Drop();
  spooled_ = pulled_ = drawn_ = false;
  producer_.reset();
  file_ = std::move(file);
}

void Answer::Stream() {
  streaming_ = true;
  if (spool_) spool_->Begin(key_);
}

bool Answer::Refused() const { return spool_ && spool_->Refused(); }

void Answer::Pull(std::unique_ptr<Producer> producer) {
  WriteHeader(200);
  if (file_ || drawn_ || !producer || !StatusAllowsBody(status_)) return;
  drawn_ = true;
  if (delivery_.headOnly) {
    // The head says what a GET would get, but for the length: nothing of
    // the body is made.
    pulled_ = true;
    return;
  }
  while (body_.size() < kStreamHeld) {
    if (!producer->Next(body_, kStreamHeld - body_.size())) return;  // short: held with its length
  }
  if (!delivery_.pulls) {
    while (producer->Next(body_, kHeldPiece)) {
    }
    return;
  }
  pulled_ = true;
  producer_ = std::move(producer);
}

void Answer::CountAs(std::string key) { key_ = std::move(key); }

void Answer::Reset() {
  Spool* spool = spool_;
  if (spool) spool->Drop();
  std::string buffer = std::move(body_);
  std::string key = std::move(key_);
  *this = Answer(std::move(buffer), spool, delivery_);
  key_ = std::move(key);
}

void Answer::spill() {
  // A body that does not allow a body is dropped as it comes, as it would be when held.
  if (StatusAllowsBody(status_) && spool_->Append(body_)) spooled_ = true;
  body_.clear();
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
  if (isHTML(r.headers.Find("Content-Type").value_or(""))) refuseFraming(r.headers);
}

Result Answer::Finished() const {
  Result r;
  if (Refused()) return plain(spool_->RefusalStatus());
  r.headers = headers_;
  r.body = file_ ? file_->ReadAll() : spooled_ ? spool_->Read() + body_ : body_;
  r.pulled = pulled_;
  r.key = key_;
  completeHeaders(r, r.body);
  return r;
}

Result Answer::TakeFinished() {
  if (streaming_ && spool_) {
    if (spooled_ && !Refused()) {
      spill();
      if (!Refused()) file_ = spool_->File();
    }
    spool_->Written();
    // The file system took the body and cannot give it back.
    if (spooled_ && !Refused() && !file_) return plain(500);
    spooled_ = false;
  }
  if (Refused()) return plain(spool_->RefusalStatus());
  Result r;
  r.headers = std::move(headers_);
  headers_ = Headers();
  late_.reset();
  r.body = std::move(body_);
  body_.clear();
  r.file = std::move(file_);
  r.pulled = pulled_;
  r.producer = std::move(producer_);
  r.key = key_;
  completeHeaders(r, r.file ? r.file->Prefix() : std::string_view(r.body));
  return r;
}

Result Answer::plain(int status) const {
  Answer a;
  if (status == 503) a.Header().Set("Retry-After", std::to_string(SpoolLimits::kRetryAfterSeconds));
  if (const auto kept = Header().Find("Cache-Control")) a.Header().Set("Cache-Control", std::string(*kept));
  a.Header().Set("Content-Type", "text/plain; charset=utf-8");
  a.WriteHeader(status);
  a.Write(StatusText(status));
  a.Write("\n");
  Result r = a.TakeFinished();
  r.key = key_;
  return r;
}

}  // namespace vrn::platform::http
