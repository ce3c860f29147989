/*
 * Builds handler errors step by step: the With methods fill a body, a log and headers, and Finish
 * or Respond turns them into a HandlerError. The three buffers are held by shared pointers and
 * each With method returns a copy of the builder, so a chain and the variable it began with write
 * to the same buffers; Copy makes separate ones. WithLog has to come before WithCause and
 * WithStackTrace, which abort on an empty log.
 */
#include <fmt/format.h>

#include "platform/abort/abort.h"
#include "platform/http/status.h"
#include "web/errors/errors.h"
#include "web/httputil/httputil.h"

namespace vrn::web::errors {
namespace {

// The buffers only fail to grow when memory runs out; that ends the request
// with what was gathered so far.
void append(std::string& buffer, std::string_view text, const char* abortText) {
  try {
    buffer.append(text);
  } catch (const std::exception&) {  // std::bad_alloc or std::length_error
    // A failed append leaves the buffer as it was, so the message shows the text gathered before.
    // The format is chosen at run time, hence fmt::runtime; it needs exactly one placeholder.
    platform::abort::Throw(fmt::format(fmt::runtime(abortText), buffer));
  }
}

constexpr const char* kBodyWriteFailed = "Couldn't write body to error. Body was:\n{}";
constexpr const char* kLogWriteFailed = "Couldn't write log to error. Log was:\n{}";

// The pointer must not be null, as rethrowing a null one is undefined; WithCause checks that
// first.
std::string whatOf(std::exception_ptr err) {
  try {
    std::rethrow_exception(err);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is no std::exception";
  }
}

}  // namespace

// Status 409 with the log "exists" gives "Handler error. Status: Conflict", a line break and
// "exists".
std::string HandlerError::String() const {
  return fmt::format("Handler error. Status: {}\n{}", platform::http::StatusText(status_), *log_);
}

HandlerErrorConstructor::HandlerErrorConstructor(int status)
    : HandlerErrorConstructor(std::make_shared<std::string>(), status, std::make_shared<std::string>(),
                              std::make_shared<platform::http::Headers>()) {}

HandlerErrorConstructor Construct(int status) { return HandlerErrorConstructor(status); }

HandlerErrorConstructor DefaultError(int status) { return Construct(status); }

HandlerErrorConstructor HandlerErrorConstructor::Copy() const {
  return HandlerErrorConstructor(std::make_shared<std::string>(*body_), status_, std::make_shared<std::string>(*log_),
                                 std::make_shared<platform::http::Headers>(*headers_));
}

// Passes on the builder's own buffer pointers without copying the text. Use Copy first where a
// builder is to be varied on its own.
HandlerError HandlerErrorConstructor::Finish() const { return HandlerError(body_, status_, log_, headers_); }

// The namespace is spelled out because this member hides the free function of the same name.
void HandlerErrorConstructor::Respond(platform::http::Answer& w) const { errors::Respond(Finish(), w); }

// Appends, so a second call adds to the body, whereas WithHeader replaces an earlier value of the
// same name.
HandlerErrorConstructor HandlerErrorConstructor::WithBody(std::string_view text) {
  Write(text);
  return *this;
}

HandlerErrorConstructor HandlerErrorConstructor::WithHeader(std::string_view name, std::string value) {
  headers_->Set(name, std::move(value));
  return *this;
}

HandlerErrorConstructor HandlerErrorConstructor::WithCause(const std::exception& err) {
  if (log_->empty()) platform::abort::Throw("WithCause can't be called before calling WithLog!");
  return WithLogf("    Caused by: {}", std::string_view(err.what()));
}

HandlerErrorConstructor HandlerErrorConstructor::WithCause(std::exception_ptr err) {
  // The order of calls is checked even for a null cause; with a log present, null adds nothing.
  if (log_->empty()) platform::abort::Throw("WithCause can't be called before calling WithLog!");
  if (!err) return *this;
  return WithLogf("    Caused by: {}", whatOf(err));
}

HandlerErrorConstructor HandlerErrorConstructor::WithLog(std::string_view text) {
  return appendLine(platform::log::Escape(text));
}

// The break goes before each line but the first: "a" and then "b" give "a\nb". Text is taken
// unescaped, which lets WithRequestDump keep its line breaks; an empty first text leaves the log
// empty.
HandlerErrorConstructor HandlerErrorConstructor::appendLine(std::string_view text) {
  if (!log_->empty()) append(*log_, "\n", kLogWriteFailed);
  append(*log_, text, kLogWriteFailed);
  return *this;
}

// The dump is one line per line of the request's head, the body escaped
// into one.
HandlerErrorConstructor HandlerErrorConstructor::WithRequestDump(const platform::http::Request& r) {
  return appendLine("Request was:\n" + platform::log::EscapeLines(httputil::DumpRequest(r)));
}

HandlerErrorConstructor HandlerErrorConstructor::WithStackTrace(int depth, std::source_location outer,
                                                                std::source_location here) {
  if (log_->empty()) platform::abort::Throw("WithStackTrace can't be called before calling WithLog!");
  std::source_location at;
  // Depth 0 names this very function, 1 the location in here and 2 the one in outer.
  switch (depth) {
    case 0:
      at = std::source_location::current();
      break;
    case 1:
      at = here;
      break;
    case 2:
      at = outer;
      break;
    default:
      break;  // further up than anyone passes
  }
  if (at.line() == 0) return *this;
  return WithLogf("    Created at: {}:{}", at.file_name(), at.line());
}

// The result is the full size in each case, since a failed append throws.
std::size_t HandlerErrorConstructor::Write(std::string_view bytes) {
  append(*body_, bytes, kBodyWriteFailed);
  return bytes.size();
}

HandlerErrorConstructor HandlerErrorConstructor::WriteToBody(const std::function<void(std::string& body)>& fn) {
  // The function writes straight into the shared body, behind what is already there. If it throws,
  // the part written so far remains.
  fn(*body_);
  return *this;
}

}  // namespace vrn::web::errors
