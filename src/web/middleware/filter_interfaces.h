#pragma once
// What the request filters need of the session store and the stores, by the
// names the filters know them by; declared in ports/, below the stores, so
// that each store meets them itself (and fakes in tests). A getter answers
// nullopt when the object does not exist; every failure is an exception.

#include "ports/cases.h"
#include "ports/groups.h"
#include "ports/projects.h"
#include "ports/protocols.h"
#include "ports/sequences.h"
#include "ports/sessions.h"
#include "ports/users.h"

namespace vrn::web::middleware {

using ports::CaseProtocolStore;
using ports::GroupRetriever;
using ports::ProjectStore;
using ports::SequenceProtocolStore;
using ports::SessionHandler;
using ports::TestCaseRowStore;
using ports::TestCaseStore;
using ports::TestSequenceRowStore;
using ports::TestSequenceStore;
using ports::UserRetriever;

}  // namespace vrn::web::middleware
