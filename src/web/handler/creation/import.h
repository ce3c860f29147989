#pragma once
// A project file (the export's download) read into a new project. The file
// is checked whole before anything is stored, so that a fault anywhere in
// it is refused with a 400 on the error page and leaves no half project.

#include <string_view>
#include <vector>

#include "domain/project/project.h"
#include "domain/test/test.h"
#include "platform/http/request.h"

namespace vrn::web::handler::creation {

// What a file adds to a new project besides its SUT versions, labels and
// roles: one new case per case of the file and one new sequence per
// sequence, in the file's order.
struct ImportedTests {
  std::vector<domain::test::Case> cases;
  std::vector<domain::test::Sequence> sequences;
};

// Gives p the file's SUT versions, labels and roles (the default roles when
// the file has none, and the default Owner role beside the file's when it
// has none of that name, so that the creator owns the project) and builds
// the tests of p from the newest version of each of the file's tests: a
// case with its description, preconditions, SUT versions and variants (as
// the version lists them, also those its project had dropped, as a
// version's history keeps them), estimated duration, steps (numbered 1 to
// n) and labels; a sequence with its description, preconditions, labels and
// cases, found by name among the new cases. Each starts at version 1.
//
// Refused, with nothing stored: a file that does not read as a project file
// (json::ReadProjectFile), a label whose colour is neither empty nor six
// hexadecimal digits, a test without a version, a name that the name
// rules refuse or that two tests of one kind share, a negative estimated
// duration, and a sequence of a case the file does not hold.
ImportedTests importProjectJson(std::string_view text, domain::project::Project& p,
                                const platform::http::Request& r);

}  // namespace vrn::web::handler::creation
