#pragma once
// The start that every read and write of this package shares. Each throws
// the handler error to answer when the request may not go on.

#include <source_location>

#include "platform/http/answer.h"
#include "platform/http/request.h"
#include "web/errors/errors.h"
#include "web/handler/entities.h"
#include "web/handler/handler.h"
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

// A JSON list streamed into the answer an element at a time, with the bytes
// that Encode writes for the whole list (null for a list without elements)
// and the headers of sendJSON. A list the server refuses is answered 503 by
// the server.
class ListStream {
 public:
  explicit ListStream(platform::http::Answer& w);
  // False once the server refused to hold more of the answer (it then
  // answers 503): what is added from then on is dropped.
  template <class T>
  bool Add(const T& element) {
    return add(encode_(element));
  }
  // Whether the server refused the answer before anything was added, so
  // that the list need not be read.
  bool Refused() const { return w_.Refused(); }
  // Closes the list; call once, after the last element.
  void End();

 private:
  bool add(std::string_view element);

  platform::http::Answer& w_;
  Encoder encode_;
  bool empty_ = true;
};

}  // namespace vrn::web::handler::json
