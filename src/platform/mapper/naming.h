#pragma once
// The rule that turns record type names and field names into table and
// column names. It binds the database schema, so every table the mapper
// touches is named by it.

#include <string>
#include <string_view>

namespace vrn::platform::mapper {

// Walks the name once: a capital letter (A to Z) that is not the first
// character gets "_" before it unless the result ends in a capital; any other
// character from the third on splits a run of two capitals at the result's
// end ("SUTV" + "e" gives "SUT_Ve"). The result is lower-cased, so
// TestCaseVersionID becomes test_case_version_id and SUTVersion sut_version.
// No list of initialisms is used.
std::string SnakeName(std::string_view name);

}  // namespace vrn::platform::mapper
