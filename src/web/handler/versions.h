#pragma once
// The version of a test case or sequence that a request selects with its
// form value "version" (the form body's, else the query's); without one the
// newest. Versions are listed newest first, so version v of n stands at
// position n - v.

#include <string_view>

#include "domain/test/test.h"
#include "platform/http/request.h"

namespace vrn::web::handler {

// The text as a decimal integer in the signed 32-bit range (an optional
// leading sign is accepted); -1 for anything else, the empty text included.
int StringToInt(std::string_view s);

// The form value "version" through StringToInt; fallback when it is empty or absent.
int GetVersion(const platform::http::Request& r, int fallback);

// The selected version, inside the case's own list. A number outside 1 to
// the number of versions, or one that is not a number, throws the 400
// HandlerError "Invalid testcase version.".
[[nodiscard]] domain::test::CaseVersion& GetTestCaseVersion(const platform::http::Request& r, domain::test::Case& c);

// Throws the 400 of GetTestCaseVersion unless nr is the number of one of the
// case's versions: a version number that a request names in other ways,
// such as inside a posted protocol.
void CheckTestCaseVersionNumber(const platform::http::Request& r, const domain::test::Case& c, int nr);

// The newest version, for the case edit form: the request may name only
// that one. Other numbers, and a case without versions, throw the same 400.
[[nodiscard]] domain::test::CaseVersion& GetLatestTestCaseVersion(const platform::http::Request& r,
                                                                  domain::test::Case& c);

// As GetTestCaseVersion, with the 400 "Invalid test sequence version.".
[[nodiscard]] domain::test::SequenceVersion& GetTestSequenceVersion(const platform::http::Request& r,
                                                                    domain::test::Sequence& s);

// As CheckTestCaseVersionNumber, with the 400 of GetTestSequenceVersion.
void CheckTestSequenceVersionNumber(const platform::http::Request& r, const domain::test::Sequence& s, int nr);

// As GetLatestTestCaseVersion, for the sequence edit form, with the same 400
// as GetTestSequenceVersion.
domain::test::SequenceVersion& GetLatestTestSequenceVersion(const platform::http::Request& r,
                                                            domain::test::Sequence& s);

}  // namespace vrn::web::handler
