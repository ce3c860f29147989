#pragma once
// The parts of the sample world that stay inside the package, and the
// builders that world.cpp calls in order. Each builder reads the clock for
// every time stamp it makes.

#include <map>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "domain/user/user.h"
#include "platform/timeutil/time.h"

namespace vrn::store::dummydata {

using RoleMap = std::map<domain::project::RoleName, domain::project::Role>;

// The site of the first project, and with it the names of three cases and a sequence.
inline constexpr char kSearchEngine[] = "ecosia.org";

// The SUT versions of project 2, its cases and two of its sequences.
extern const domain::test::SUTVersions vrnVariants;
extern const std::vector<domain::test::Sequence> sampleSequences;
extern const std::vector<domain::test::CaseExecutionProtocol> sampleCaseProtocols;

// The time t shows, moved by whole years, months and days on the calendar
// of t's own offset (a day less can be 23 or 25 hours in local time).
platform::timeutil::Time calendarShift(const platform::timeutil::Time& t, int years, int months, int days);
// Now, in UTC or in the local offset, rounded to the second.
platform::timeutil::Time nowUTC();
platform::timeutil::Time nowLocal();
// Now in UTC, not rounded.
platform::timeutil::Time exactNowUTC();

// The first precondition of every sample case and sequence version.
std::string siteOpened();

std::vector<domain::user::PasswordUser> sampleUsers();
RoleMap sampleRoles();
// Project 1's SUT versions, each with all its variants: every call makes them anew.
domain::test::SUTVersions searchEngineVersions();
// Copies of project 1's labels "High Priority" and "Low Priority".
std::vector<domain::project::Label> searchEngineCaseLabels();
domain::test::SUTVersions sampleVrnVariants();
domain::project::Project sampleSearchProject(const domain::user::User& owner, const RoleMap& roles,
                                             const std::vector<domain::user::PasswordUser>& users);
domain::project::Project sampleVrnProject(const domain::user::User& owner, const RoleMap& roles,
                                          const domain::test::SUTVersions& vrn,
                                          const std::vector<domain::user::PasswordUser>& users);
// The name of the case that adds the search engine to the browser.
std::string installCase(const char* browser);
std::vector<domain::test::Case> sampleCases(const std::vector<domain::project::Project>& projects,
                                            const domain::test::SUTVersions& vrn);
std::map<domain::id::ActorID, domain::project::UserMembership> sampleUserMembers(
    const std::vector<domain::user::PasswordUser>& users);
std::vector<domain::test::CaseExecutionProtocol> sampleProtocols(const std::vector<domain::test::Case>& cases);
std::vector<domain::test::Sequence> sampleSequencesOf(const std::vector<domain::project::Project>& projects,
                                                      const std::vector<domain::test::Case>& cases,
                                                      const domain::test::SUTVersions& vrn);

}  // namespace vrn::store::dummydata
