#pragma once
// The result of a step, a case run or a sequence run. Stored by name, written
// in JSON as its number; the zero value is NotAssessed.

#include <string>
#include <string_view>

namespace vrn::domain::test {

enum Result : int { NotAssessed = 0, Pass = 1, PartiallySuccessful = 2, Fail = 3, NotApplicable = 4 };

// The stored name ("PartiallySuccessful"); another value gives its number.
std::string String(Result r);
// The name shown to people ("Partially successful"); another value gives its number.
std::string PrettyString(Result r);
// The same for the five results, as a text that lives as long as the
// program; empty for any other value.
std::string_view PrettyName(Result r);
inline int Integer(Result r) { return static_cast<int>(r); }
// The result of exactly that stored name; any other text throws test::Error,
// so that a damaged row fails its read instead of becoming another result.
Result GetResultFromString(std::string_view s);

}  // namespace vrn::domain::test
