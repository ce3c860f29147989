#pragma once
// Handler errors: the failures that reach the browser. A HandlerError is an
// HTTP status, an answer body (as a rule an error page) and a log text. It is
// built step by step through a HandlerErrorConstructor and is an exception.
// A handler, and any helper on the road of a request, throws every answer
// that is not its page:
//
//   throw errors::ConstructStd(404, "Test case not found.", message, &r)
//       .WithLogf("No test case {}.", text::Quote(name))
//       .WithStackTrace(1)
//       .Finish();
//
// and the router's failure handler answers it exactly as Respond does. A
// HandlerError that is built and dropped answers nothing, hence
// [[nodiscard]].
//
// Which way to fail:
// - The client asked for what it may not see or change, for what is not
//   there, or sent what cannot be used: a HandlerError with the 4xx status
//   (ConstructStd for an error page), or the shared answer of
//   web/handler/shared_refusals.h where one fits (403 Unauthorized, 415, ...).
// - The handler finds something of ours that it cannot serve (stored data
//   that contradicts itself, a project that cannot take the request): a
//   HandlerError too, with the status the answer owes and a log that says
//   what was found (ConstructFailurePage for the generic 500 page).
// - A store or the domain meets a failure of a kind we know (failure.h:
//   not found, renamed meanwhile, name taken, out of space, ...): it passes
//   the handler untouched, and Handle answers it through the one table of
//   failure_answers.h. A handler throws no failure type of its own.
// - A store, a file or a library fails below the handler in a way we do
//   not know: its exception passes; the router answers it with the generic
//   500 page through Handle. Try turns it into another answer, or a log
//   that says more.
// - The program itself is wrong (a template that cannot run, a broken
//   invariant): platform::abort.
// A handler throws no bare std::runtime_error or std::invalid_argument.
//
// A builder and every HandlerError made from it share one body buffer, one
// log buffer and one set of answer headers: a step on any of them changes
// them all, until Copy makes new ones. They belong to one request on one
// thread and are not locked.

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "failure/failure.h"
#include "platform/abort/abort.h"
#include "platform/http/answer.h"
#include "platform/http/headers.h"
#include "platform/http/request.h"
#include "platform/log/log.h"

namespace vrn::web::errors {

class HandlerErrorConstructor;

class [[nodiscard]] HandlerError : public std::exception {
 public:
  // Copies only: a moved-from value would be left without buffers.
  HandlerError(const HandlerError&) = default;
  HandlerError& operator=(const HandlerError&) = default;

  const std::string& Body() const { return *body_; }
  // Header fields that go out with the answer, such as Retry-After.
  const platform::http::Headers& Header() const { return *headers_; }
  // The error text of a handler error is its log text.
  const std::string& Error() const { return *log_; }
  int StatusCode() const { return status_; }
  // "Handler error. Status: <reason phrase>\n<log text>", as Log writes it.
  std::string String() const;
  // The log text; valid until the log grows.
  const char* what() const noexcept override { return log_->c_str(); }

 private:
  friend class HandlerErrorConstructor;
  HandlerError(std::shared_ptr<std::string> body, int status, std::shared_ptr<std::string> log,
               std::shared_ptr<platform::http::Headers> headers)
      : body_(std::move(body)), status_(status), log_(std::move(log)), headers_(std::move(headers)) {}

  std::shared_ptr<std::string> body_;
  int status_;
  std::shared_ptr<std::string> log_;
  std::shared_ptr<platform::http::Headers> headers_;
};

// The builder. Every step returns the builder (a copy sharing the buffers),
// so steps chain. The log is a sequence of lines in the order of the steps.
class HandlerErrorConstructor {
 public:
  HandlerErrorConstructor(const HandlerErrorConstructor&) = default;
  HandlerErrorConstructor& operator=(const HandlerErrorConstructor&) = default;

  // A builder with the same status and new buffers holding copies of the
  // current body and log.
  [[nodiscard]] HandlerErrorConstructor Copy() const;
  // The HandlerError view of the same buffers.
  HandlerError Finish() const;
  // Respond(Finish(), w).
  void Respond(platform::http::Answer& w) const;

  HandlerErrorConstructor WithBody(std::string_view text);
  // Sets an answer header, replacing an earlier value of the name.
  HandlerErrorConstructor WithHeader(std::string_view name, std::string value);
  // Appends "    Caused by: <what()>". Aborts when the log is empty.
  HandlerErrorConstructor WithCause(const std::exception& err);
  // The same for a caught exception; a null one (no error) appends nothing.
  HandlerErrorConstructor WithCause(std::exception_ptr err);
  // Appends the text to the log as one line of its own (after a line break
  // when the log is not empty): control characters in it are escaped
  // (log::Escape), so that no text can end the line and forge the next.
  HandlerErrorConstructor WithLog(std::string_view text);
  // Appends the formatted text with its values escaped; only the format's
  // own line breaks start new lines.
  template <typename... Args>
  HandlerErrorConstructor WithLogf(fmt::format_string<platform::log::Guarded<Args>...> format, const Args&... args) {
    return appendLine(platform::log::Format<Args...>(format, args...));
  }
  // Appends "Request was:\n" and httputil::DumpRequest(r).
  HandlerErrorConstructor WithRequestDump(const platform::http::Request& r);
  // Appends "    Created at: <file>:<line>" of a position on the call stack:
  // depth 1 is the line calling WithStackTrace (`here`, filled in by the
  // compiler); depth 2 the line that called the error-building function,
  // which that function passes as `outer` (its own defaulted
  // std::source_location parameter); depth 0 a line inside the builder.
  // Without a known position for the depth nothing is appended. Aborts when
  // the log is empty.
  HandlerErrorConstructor WithStackTrace(int depth, std::source_location outer = {},
                                         std::source_location here = std::source_location::current());
  // Appends to the body; returns the count written.
  std::size_t Write(std::string_view bytes);
  // Calls fn once with the body buffer to append to.
  HandlerErrorConstructor WriteToBody(const std::function<void(std::string& body)>& fn);

 private:
  friend HandlerErrorConstructor Construct(int status);
  explicit HandlerErrorConstructor(int status);
  // Appends text, whose values are escaped already, as WithLog does.
  HandlerErrorConstructor appendLine(std::string_view text);
  HandlerErrorConstructor(std::shared_ptr<std::string> body, int status, std::shared_ptr<std::string> log,
                          std::shared_ptr<platform::http::Headers> headers)
      : body_(std::move(body)), status_(status), log_(std::move(log)), headers_(std::move(headers)) {}

  std::shared_ptr<std::string> body_;
  int status_;
  std::shared_ptr<std::string> log_;
  std::shared_ptr<platform::http::Headers> headers_;
};

// A builder with the status, an empty body and an empty log.
[[nodiscard]] HandlerErrorConstructor Construct(int status);
// The same; the preset error of a request's entities is built from it.
[[nodiscard]] HandlerErrorConstructor DefaultError(int status);
// A builder whose body is the error page with the title (escaped), the
// message (trusted HTML: constant texts of ours only, never request data)
// and the status, and whose log is empty. The page is "modal/error" when
// there is no request or the request asks for a fragment, else "error".
// Aborts when the page cannot be executed.
[[nodiscard]] HandlerErrorConstructor ConstructStd(int status, std::string_view title, std::string_view message,
                                                   const platform::http::Request* r);
// A builder whose body is the generic 500 page "Not yet recognized error!",
// the one Handle answers an exception with that is no handler error, and
// whose log is empty.
[[nodiscard]] HandlerErrorConstructor ConstructFailurePage(const platform::http::Request& r);
// Builds both error pages once, so that one that is missing or cannot be
// executed is found at start-up rather than by the first error answer.
// Aborts as ConstructStd does.
void LoadErrorPages();
// Construct(status).WithLog(log).WithStackTrace(2, loc): the log names the
// line that called it; the body stays empty.
[[nodiscard]] HandlerErrorConstructor ConstructWithStackTrace(
    int status, std::string_view log, std::source_location loc = std::source_location::current());

// Answers an exception: a HandlerError with its own status and body, any
// other with the generic 500 page "Not yet recognized error!", logged with
// the line that called Handle, the exception's text and the request.
void Handle(const std::exception& err, platform::http::Answer& w, const platform::http::Request& r,
            std::source_location loc = std::source_location::current());
// The same for a caught exception (std::current_exception(), a router
// failure); a null one is no error, and nothing is written.
void Handle(std::exception_ptr err, platform::http::Answer& w, const platform::http::Request& r,
            std::source_location loc = std::source_location::current());

// Runs step and gives back what it returns. When the step fails, the failure
// is thrown on as the handler error that `answer` builds from it; answer is
// called only then, and names the failure with WithCause where its log wants
// it:
//
//   const auto user = errors::Try([&] { return users.Get(name); }, [&](std::exception_ptr cause) {
//     return errors::ConstructStd(500, title, message, &r)
//         .WithLog("Unable to load the user.").WithStackTrace(1).WithCause(cause).WithRequestDump(r);
//   });
//
// An abort is no failure of the step but of the program, a HandlerError is
// an answer already, and a failure of a known kind has its own answer: all
// three pass on unchanged.
template <typename Step, typename BuildAnswer>
decltype(auto) Try(Step&& step, BuildAnswer&& answer) {
  try {
    return std::forward<Step>(step)();
  } catch (const platform::abort::Abort&) {
    throw;
  } catch (const HandlerError&) {
    throw;
  } catch (...) {
    if (failure::KindOf(std::current_exception()) != failure::Kind::Internal) throw;
    const HandlerErrorConstructor built = std::forward<BuildAnswer>(answer)(std::current_exception());
    throw built.Finish();
  }
}

// Logs the error, then writes its headers, its status and its body.
void Respond(const HandlerError& err, platform::http::Answer& w);
// Writes String() to the process log, unless the log text is empty.
void Log(const HandlerError& err);

// The issue tracker that messages about bugs point to: an address of ours,
// put into the link as it is. Set at start-up, if at all, before requests
// are served.
std::string IssueTrackerAddress();
void SetIssueTrackerAddress(std::string address);
// "<a href='ADDRESS'>issue tracker</a>".
std::string IssueTrackerLink();
// The message followed by the issue-tracker link and ".".
std::string WithIssueTrackerLink(std::string_view message);

}  // namespace vrn::web::errors
