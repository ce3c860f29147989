/*
 * Reads a version number from the request, checks it against the length of the version list and
 * returns a reference into that list. GetVersion supplies the number, with the list's length as
 * its fallback, so a request that names no version gets the highest number. The check has to come
 * before the list is indexed, because the number is the client's and may be anything. Refusals are
 * thrown as finished handler errors, so a caller that gets a reference back needs no test of its
 * own.
 */
#include "web/handler/versions.h"

#include "web/errors/errors.h"
#include "platform/text/text.h"

namespace vrn::web::handler {

namespace {

errors::HandlerErrorConstructor invalidCaseVersion(const platform::http::Request& r) {
  return errors::ConstructStd(400, "Invalid testcase version.",
                              errors::WithIssueTrackerLink("Your client tried to access an invalid version of a "
                                                           "testcase. If you believe this is a bug please contact us "
                                                           "via our "),
                              &r);
}

errors::HandlerErrorConstructor invalidSequenceVersion(const platform::http::Request& r) {
  return errors::ConstructStd(400, "Invalid test sequence version.",
                              errors::WithIssueTrackerLink("Your client tried to access an invalid version of a test "
                                                           "sequence. If you believe this is a bug please contact us "
                                                           "via our "),
                              &r);
}

}  // namespace

// A text that is no number and the text "-1" give the same result; both lie below 1, so the range
// checks refuse them alike.
int StringToInt(std::string_view s) { return platform::text::ParseInt32(s).value_or(-1); }

int GetVersion(const platform::http::Request& r, int fallback) {
  const auto value = r.FormValue("version");
  // An empty value has to be caught here, since StringToInt would turn it into -1 and the request
  // would be refused instead of getting the fallback.
  if (!value || value->empty()) return fallback;
  return StringToInt(*value);
}

void CheckTestCaseVersionNumber(const platform::http::Request& r, const domain::test::Case& c, int nr) {
  const int n = static_cast<int>(c.TestCaseVersions.size());
  // With no versions n is 0 and no number passes.
  if (nr >= 1 && nr <= n) return;
  throw invalidCaseVersion(r)
      .WithLogf("Client sent invalid testcase version number {}. Should be in between 1 and {}.", nr, n)
      .WithStackTrace(1)
      .WithRequestDump(r)
      .Finish();
}

domain::test::CaseVersion& GetTestCaseVersion(const platform::http::Request& r, domain::test::Case& c) {
  const int n = static_cast<int>(c.TestCaseVersions.size());
  const int v = GetVersion(r, n);
  CheckTestCaseVersionNumber(r, c, v);
  // For n = 3, version 3 is at index 0 and version 1 at index 2. The check above keeps the index
  // within 0 to n - 1.
  return c.TestCaseVersions[n - v];
}

domain::test::CaseVersion& GetLatestTestCaseVersion(const platform::http::Request& r, domain::test::Case& c) {
  const int n = static_cast<int>(c.TestCaseVersions.size());
  const int v = GetVersion(r, n);
  // An empty list needs its own test: without a form value v is the fallback 0, which equals n,
  // and front() of an empty vector is undefined.
  if (n < 1 || v != n) {
    throw invalidCaseVersion(r)
        .WithLogf("Client sent invalid testcase version number {}.Should've been {}.", v, n)
        .WithStackTrace(1)
        .WithRequestDump(r)
        .Finish();
  }
  return c.TestCaseVersions.front();
}

void CheckTestSequenceVersionNumber(const platform::http::Request& r, const domain::test::Sequence& s, int nr) {
  const int n = static_cast<int>(s.SequenceVersions.size());
  if (nr >= 1 && nr <= n) return;
  throw invalidSequenceVersion(r)
      .WithLogf("Client sent invalid testsequence version number {}.Should be in between 1 and {}.", nr, n)
      .WithStackTrace(1)
      .WithRequestDump(r)
      .Finish();
}

domain::test::SequenceVersion& GetTestSequenceVersion(const platform::http::Request& r, domain::test::Sequence& s) {
  const int n = static_cast<int>(s.SequenceVersions.size());
  const int v = GetVersion(r, n);
  CheckTestSequenceVersionNumber(r, s, v);
  return s.SequenceVersions[n - v];
}

domain::test::SequenceVersion& GetLatestTestSequenceVersion(const platform::http::Request& r,
                                                            domain::test::Sequence& s) {
  const int n = static_cast<int>(s.SequenceVersions.size());
  const int v = GetVersion(r, n);
  // As for cases, n < 1 catches the empty list that v == n == 0 would let through to front().
  if (n < 1 || v != n) {
    throw invalidSequenceVersion(r)
        .WithLogf("Client sent invalid case version number {} for editing.Should've been {}.", v, n)
        .WithStackTrace(1)
        .WithRequestDump(r)
        .Finish();
  }
  return s.SequenceVersions.front();
}

}  // namespace vrn::web::handler
