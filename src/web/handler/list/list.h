#pragma once
// The list pages: inside a project the test cases and the test sequences
// (both narrowed by the label filter), the protocols of the test chosen in
// the browser's cookies and the members; outside any project the explore
// lists of projects, users and groups. Every route is a GET that only reads.
//
// The project pages need DisplayProject and answer the full page in the
// project's frame, or the page's content alone for a fragment request. The
// explore pages always answer the full page beside the explore menu, and
// show people and groups only as far as the caller may see them: profiles
// that are public (and the caller's own), e-mail addresses their users made
// public, internal groups to signed-in users and private ones to
// administrators.

#include <memory>
#include <string>

#include "platform/http/handler.h"
#include "platform/http/request.h"
#include "web/handler/list/row_listers.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::list {

// The test whose protocols the protocol list shows, as the page's script
// keeps it in the cookies "selected" (the name, percent-encoded) and "type"
// ("testcases" or "testsequences").
struct Selection {
  std::string SelectedCase;
  std::string SelectedSequence;  // always the same name as SelectedCase
  std::string SelectedType;
};

// The selection of the request's cookies; empty names and "testcases" when
// a cookie is missing, "type" is anything else (also in other letter case)
// or "selected" does not decode. The name is not checked against the
// project's tests.
Selection GetSelection(const platform::http::Request& r);

// GET P/testcases/?filter=["a","b"] and P/testsequences/: the tests that carry
// every label named. A filter that is absent, empty, [] or no JSON at all
// filters nothing; JSON that is no list of names is answered 400.
platform::http::Handler CasesGet(std::shared_ptr<const TestCaseRowLister> lister);
platform::http::Handler SequencesGet(std::shared_ptr<const TestSequenceRowLister> lister);

// GET P/protocols/: the selectors of the protocol list; the rows are read by
// the page's script from the JSON routes.
platform::http::Handler ProtocolsGet(ProtocolListStores stores);

// GET P/members/ and P/members/members/: the project's members; the users
// one could add only for callers who may edit the members.
platform::http::Handler MembersGet(std::shared_ptr<const UserLister> ul);

// GET /explore/projects, /explore/users and /explore/groups. A visitor who
// finds no project on a site without any account is pointed to the
// registration of its first account, where a new site starts; accounts is
// asked only then.
struct ExploreStores {
  std::shared_ptr<const ProjectLister> Projects;
  std::shared_ptr<const AccountCounter> Accounts;  // tells a site without accounts
};
platform::http::Handler ProjectsGet(ExploreStores stores);
platform::http::Handler UsersGet(std::shared_ptr<const UserLister> u);
platform::http::Handler GroupsGet(std::shared_ptr<const GroupLister> g);

}  // namespace vrn::web::handler::list
