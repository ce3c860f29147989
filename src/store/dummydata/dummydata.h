#pragma once
// A sample world made of the domain's records alone: five accounts, three
// roles, two projects with 29 test cases, and (package-private, see
// sample.h) five test sequences and 32 case protocols of the first project.
//
// The values are built, in the order of world.cpp, when a program that uses
// them starts, and never change. Nothing stores them and nothing that serves
// requests reads them: the server does not even link them, so no sample
// account can sign in to it and no sample password is a default of anything.
// Row ids are 0 throughout, as nothing of this was ever stored.

#include <map>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/test.h"
#include "domain/user/user.h"

namespace vrn::store::dummydata {

// 1: the default account; 2: the administrator, the only one; 3 to 5:
// people. Each with a short password of lower-case letters.
extern const std::vector<domain::user::PasswordUser> Users;
// Supervisor, Manager and Tester; no Owner.
extern const std::map<domain::project::RoleName, domain::project::Role> Roles;
// 1: a web search engine's site, owned by user 1; 2: this application,
// owned by user 3. Both public, without image or token.
extern const std::vector<domain::project::Project> Projects;
// The 12 cases of project 1, then the 17 of project 2.
extern const std::vector<domain::test::Case> Cases;
// Project 1's memberships, as records of their own.
extern const std::map<domain::id::ActorID, domain::project::UserMembership> UserMembers;

}  // namespace vrn::store::dummydata
