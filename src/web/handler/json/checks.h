#pragma once
// The start that every read and write of this package shares. Each throws
// the handler error to answer when the request may not go on.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <source_location>
#include <string>

#include "platform/http/answer.h"
#include "platform/http/producer.h"
#include "platform/http/request.h"
#include "platform/readahead/readahead.h"
#include "web/errors/errors.h"
#include "web/handler/entities.h"
#include "web/handler/handler.h"
#include "ports/batches.h"
#include "web/handler/json/records.h"

namespace vrn::web::handler::json {

// The entity a route works on.
enum class Target { Project, Case, Sequence };

// The request's entities once the target is loaded (else the entities'
// preset 500) and the caller, signed in or not, may display the project
// (else 403).
ContextEntities startRead(const platform::http::Request& r, Target target);

// The request's entities once the target is loaded, a user is signed in
// who holds the permission in the project (else 403, before the body is
// looked at) and the body is declared as JSON (else 415).
ContextEntities startWrite(const platform::http::Request& r, Target target, Permission needed);

// The 400 of sequence information that cannot be written as JSON; built
// without the request, so its body is the modal error.
errors::HandlerError MarshallerError(std::source_location caller = std::source_location::current());

// 200 with the JSON text.
void sendJSON(platform::http::Answer& w, std::string_view text);

// A JSON list of what batches hand out, made a piece at a time as the
// answer's client takes it (see http::Answer::Pull), with the bytes that
// Encode writes for the whole list (null for a list without elements). A
// piece takes as many items as fill about its bytes by what the items
// before took: a short piece reads them in one batch; a long one (a client
// that takes the list as fast as it comes) in several, read on a thread of
// their own while this one writes those read before, so that on two cores
// reading and writing overlap. prepare, when given, readies each item
// before it is written.
template <class T>
class ListPieces : public platform::http::Producer {
 public:
  explicit ListPieces(std::unique_ptr<ports::Batches<T>> batches, std::function<void(T&)> prepare = {})
      : batches_(std::move(batches)), prepare_(std::move(prepare)) {}

  bool Next(std::string& out, std::size_t want) override {
    const std::size_t before = out.size();
    const std::size_t n = items(want);
    bool more = true;
    if (n < 2 * kAheadBatch) {
      more = batches_->Next(n, [&](T& item) { write(out, item); });
    } else {
      platform::readahead::ReadAhead<T>(
          [&](const auto& put) {
            for (std::size_t asked = 0; more && asked < n; asked += kAheadBatch) {
              more = batches_->Next(std::min(kAheadBatch, n - asked), [&](T& item) { put(item); });
            }
          },
          [&](T& item) {
            write(out, item);
            return true;
          },
          {.batch = 32, .batches = 8});
    }
    bytes_ += out.size() - before;
    if (more) return true;
    out += empty_ ? "null" : "]";
    return false;
  }

 private:
  // The batches of a long piece.
  static constexpr std::size_t kAheadBatch = 128;

  void write(std::string& out, T& item) {
    if (prepare_) prepare_(item);
    out += empty_ ? '[' : ',';
    empty_ = false;
    out += encode_(item);
    ++written_;
  }

  // The items of about want bytes: a few at first, to learn their size.
  std::size_t items(std::size_t want) const {
    constexpr std::size_t kFirst = 16, kMost = 4096;
    if (written_ == 0) return kFirst;
    return std::clamp<std::size_t>(want * written_ / std::max<std::size_t>(1, bytes_), 1, kMost);
  }

  std::unique_ptr<ports::Batches<T>> batches_;
  std::function<void(T&)> prepare_;
  Encoder encode_;
  bool empty_ = true;
  std::size_t written_ = 0;  // items
  std::size_t bytes_ = 0;    // that they took
};

// The list with the headers of sendJSON, pulled from batches.
template <class T>
void sendJSONList(platform::http::Answer& w, std::unique_ptr<ports::Batches<T>> batches,
                  std::function<void(T&)> prepare = {}) {
  w.Header().Set("Content-Type", "application/json; charset=utf-8");
  w.Pull(std::make_unique<ListPieces<T>>(std::move(batches), std::move(prepare)));
}

}  // namespace vrn::web::handler::json
