// The sample world, built in this order when the program starts: each value
// is made from those above it, which one translation unit initialises first.

#include "store/dummydata/dummydata.h"
#include "store/dummydata/sample.h"

namespace vrn::store::dummydata {

const std::vector<domain::user::PasswordUser> Users = sampleUsers();
const RoleMap Roles = sampleRoles();
const domain::test::SUTVersions vrnVariants = sampleVrnVariants();
const std::vector<domain::project::Project> Projects = {
    sampleSearchProject(Users[0], Roles, Users),
    sampleVrnProject(Users[2], Roles, vrnVariants, Users),
};
const std::vector<domain::test::Case> Cases = sampleCases(Projects, vrnVariants);
const std::map<domain::id::ActorID, domain::project::UserMembership> UserMembers = sampleUserMembers(Users);
const std::vector<domain::test::CaseExecutionProtocol> sampleCaseProtocols = sampleProtocols(Cases);
const std::vector<domain::test::Sequence> sampleSequences = sampleSequencesOf(Projects, Cases, vrnVariants);

}  // namespace vrn::store::dummydata
