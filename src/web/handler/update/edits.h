#pragma once
// The steps that the case and the sequence edit share.

#include <functional>
#include <optional>
#include <string>

#include "domain/id/id.h"
#include "failure/failure.h"
#include "platform/http/request.h"

namespace vrn::web::handler::update {

// The 409 when the form names a version the edit started from that is not
// the newest one the request found.
void CheckBaseVersion(const platform::http::Request& r, const domain::id::TestID& id, std::optional<int> baseVersion,
                      int newest);

// Gives the test the sent name, trimmed, when that differs from its name,
// and checks it as a new name; whether it did.
template <class Test>
bool Rename(Test& t, const std::string& sent, const domain::id::TestExistenceChecker& checker);

// Runs the store's save of the edit. What the store refuses passes as its
// failure (a taken name, a stale version, a test renamed or deleted
// meanwhile), a sequence edit's test not found as the sequence's or one of
// the cases it lists, since either may have gone; any other failure is the
// 500 "Couldn't execute your edit as requested." naming the test. `noun` is
// "test case" or "test sequence".
void SaveEdit(const platform::http::Request& r, const std::string& noun, const domain::id::TestID& id,
              const std::function<void()>& save);

// A read for the page that answers a stored edit: a test that another
// request deleted or renamed since the save leaves the page without what
// the read adds (an empty R). The edit is stored, and is never answered as
// failed.
template <class R, class Read>
R ReadAfterWrite(Read&& read) {
  try {
    return read();
  } catch (const failure::Failure& f) {
    if (f.kind() != failure::Kind::NotFound) throw;
    return R{};
  }
}

bool renameTo(const std::string& current, const std::string& sent, std::string& trimmed);

template <class Test>
bool Rename(Test& t, const std::string& sent, const domain::id::TestExistenceChecker& checker) {
  std::string trimmed;
  if (!renameTo(t.Name, sent, trimmed)) return false;
  t.Rename(trimmed);
  t.ID().Validate(checker);
  return true;
}

}  // namespace vrn::web::handler::update
