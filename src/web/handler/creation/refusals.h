#pragma once
// The answers to a write that clashes with what is stored meanwhile, shared
// by creations and edits: a name taken between the check and the write is
// the 409 that asks for another name (NameTakenMeanwhile), and an edit of a
// version that is no longer the newest is the 409 that asks the user to
// reload.

#include <string>

#include "platform/http/request.h"
#include "web/handler/answers.h"
#include "web/handler/stores.h"

namespace vrn::web::handler::creation {

// 409 "The test has a newer version", on the error page of the request.
[[noreturn]] void RefuseStaleVersion(const platform::http::Request& r, const std::string& what);

// Runs the store write; its NameTakenError and StaleVersionError are
// answered as above, everything else passes.
template <class Write>
void WriteOrRefuse(const platform::http::Request& r, Write&& write) {
  try {
    write();
  } catch (const NameTakenError& e) {
    throw NameTakenMeanwhile(r, e);
  } catch (const StaleVersionError& e) {
    RefuseStaleVersion(r, e.what());
  }
}

}  // namespace vrn::web::handler::creation
