#pragma once
// Writes that a page sends once: the save of a run and a new comment. The
// page that sends one carries a run id, made when the page is built, and
// posts it with the write as "runID"; a store keeps one write per run id and
// test, so that a save sent twice (a double click, a retry after an answer
// that was lost) is stored once and answered as the first was.
//
// A comment's id is random; the comment form makes the next one itself.
//
// A run's id is made for one user and one test: a random part and a
// signature over the user's name, the test's kind, row id and name when the
// page was made, and the random part. A save takes only a run id made for
// its signed-in user and its test, so that nobody names someone else's run,
// and a page that vouches for a test's old name does so by its run id alone
// (a run of a test renamed meanwhile). The key that signs is kept in the
// database (store/run_id_key.h) and set at start: run ids stay good across
// a restart of the server, whose page then signs in again and sends anew.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/http/request.h"

namespace vrn::web::handler {

// What a run id is made for.
struct RunIDFor {
  std::string user;     // the signed-in user's name; "" for a visitor
  bool isCase = true;   // the test is a case, else a sequence
  int64_t row = 0;      // the test's row id
  std::string name;     // the test's name as the page named it
};

// What a page made for the user (none for a visitor) runs or writes on c,
// respectively s, under its current name.
RunIDFor RunIDForTest(const domain::user::User* user, const domain::test::Case& c);
RunIDFor RunIDForTest(const domain::user::User* user, const domain::test::Sequence& s);

// A new comment's id: 32 lower-case hexadecimal digits.
std::string NewRunID();

// The posted comment's "runID": "" when the request carries none, nullopt
// when it is none that a page of ours made.
std::optional<std::string> PostedRunID(const platform::http::Request& r);

// A new run's id for f: 64 lower-case hexadecimal digits.
std::string NewSignedRunID(const RunIDFor& f);

// Whether id is a run's id made for f with the key in use.
bool RunIDMadeFor(std::string_view id, const RunIDFor& f);

// The posted run's "runID" as far as its form tells: "" when the request
// carries none, nullopt when it is of no form a run's page makes. What it
// was made for the save checks with RunIDMadeFor.
std::optional<std::string> PostedSignedRunID(const platform::http::Request& r);

// The key that signs run ids from now on, for the whole process; set at
// start, before the server serves. Until then a key of this process alone
// signs.
void UseRunIDKey(std::string key);

}  // namespace vrn::web::handler
