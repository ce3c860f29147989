/*
 * Answers the read routes for cases, sequences, labels, variants, roles and protocols with JSON.
 * Each handler starts with startRead, which yields the entities of its target, and sends what
 * belongs to them. Values held by an entity go through answerEntity and are encoded whole before
 * they are sent. Lists are sent from batches that a store hands over, and protocol lists pass
 * through sendProtocols, so that anonymous ones lose their tester's name. Routes that need a store
 * are built by a function that captures it; the others are handlers themselves.
 */
#include <functional>
#include <memory>

#include "web/handler/json/checks.h"
#include "web/handler/json/json.h"
#include "web/handler/json/records.h"
#include "web/handler/testcases.h"

namespace vrn::web::handler::json {

namespace http = platform::http;
using http::Answer;
using http::Request;

namespace {

// A read that writes a value of the request's entities.
template <class Part>
void answerEntity(Answer& w, const Request& r, Target target, const Part& part) {
  // e has to live until the value is encoded, because part hands out a reference into the records
  // that e holds.
  const ContextEntities e = startRead(r, target);
  sendJSON(w, Encode(part(e)));
}

// "A/B/" names A and B; what follows the last "/" is no name.
std::vector<domain::id::TestID> namedCases(const domain::id::ProjectID& project, std::string_view list) {
  std::vector<domain::id::TestID> ids;
  // Each pass copies the name before the slash, then drops name and slash from the view: "A/B/C"
  // gives A and B and leaves C behind, "A//" gives A and an empty name, and a list without a slash
  // gives nothing.
  for (std::size_t slash; (slash = list.find('/')) != std::string_view::npos; list.remove_prefix(slash + 1)) {
    ids.emplace_back(project, std::string(list.substr(0, slash)), true);
  }
  return ids;
}

// The protocols as the scripts read them: one recorded anonymously goes
// without its tester's name.
template <class Protocol>
void sendProtocols(Answer& w, std::unique_ptr<ports::Batches<Protocol>> batches) {
  // The protocol is taken by reference so that the change reaches what is sent. Only the name is
  // cleared; IsAnonymous stays as it was.
  sendJSONList<Protocol>(w, std::move(batches), [](Protocol& p) {
    if (p.IsAnonymous) p.UserName.clear();
  });
}

}  // namespace

http::Handler CasesGet(std::shared_ptr<const CaseBatches> tcl) {
  return [tcl](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    sendJSONList(w, tcl->CaseBatchesOf(e.Project->ID()));
  };
}

void CaseGet(Answer& w, Request& r) {
  // The return type is spelled out because the lambda would otherwise return a copy of the whole
  // case.
  answerEntity(
      w, r, Target::Case, [](const ContextEntities& e) -> const auto& { return *e.Case; });
}

void CaseLabelsGet(Answer& w, Request& r) {
  answerEntity(
      w, r, Target::Case, [](const ContextEntities& e) -> const auto& { return e.Case->Labels; });
}

http::Handler SequencesGet(std::shared_ptr<const SequenceBatches> t) {
  return [t](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    sendJSONList(w, t->SequenceBatchesOf(e.Project->ID()));
  };
}

http::Handler SequenceInfoGet(std::shared_ptr<const TestCaseGetter> tg) {
  return [tg](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    // A sequence version works out its information from its cases; one made
    // of the named cases gives theirs.
    domain::test::SequenceVersion draft;
    // Without the query parameter no name is looked up. Each name is tied to the project of the
    // route, so the query cannot ask for the cases of another project.
    draft.Cases = GetTestCases(*tg, namedCases(e.Project->ID(), r.Query("newTestcases").value_or("")));
    std::string body;
    // The body is finished before sendJSON gets the answer, so a value that cannot be encoded ends
    // in MarshallerError and not in half an answer.
    try {
      body = Encode(domain::test::UpdateInfo(draft).SequenceInfo);
    } catch (const platform::jsonform::Error&) {
      throw MarshallerError();
    }
    sendJSON(w, body);
  };
}

void SequenceGet(Answer& w, Request& r) {
  answerEntity(
      w, r, Target::Sequence, [](const ContextEntities& e) -> const auto& { return *e.Sequence; });
}

void SequenceLabelsGet(Answer& w, Request& r) {
  answerEntity(
      w, r, Target::Sequence, [](const ContextEntities& e) -> const auto& { return e.Sequence->Labels; });
}

void ProjectLabelsGet(Answer& w, Request& r) {
  answerEntity(
      w, r, Target::Project, [](const ContextEntities& e) -> const auto& { return e.Project->Labels(); });
}

void ProjectVariantsGet(Answer& w, Request& r) {
  answerEntity(
      w, r, Target::Project, [](const ContextEntities& e) -> const auto& { return e.Project->Versions(); });
}

void ProjectRolesGet(Answer& w, Request& r) {
  answerEntity(
      w, r, Target::Project, [](const ContextEntities& e) -> const auto& { return e.Project->Roles(); });
}

http::Handler CaseProtocolsGet(std::shared_ptr<const CaseProtocolBatches> l) {
  return [l](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Case);
    sendProtocols(w, l->CaseExecutionProtocolBatches(e.Case->ID()));
  };
}

http::Handler CasesProtocolsGet(std::shared_ptr<const CaseProtocolBatches> l) {
  return [l](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    sendProtocols(w, l->CaseExecutionProtocolBatchesForProject(e.Project->ID()));
  };
}

http::Handler SequenceProtocolsGet(std::shared_ptr<const SequenceProtocolBatches> l) {
  return [l](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Sequence);
    sendProtocols(w, l->SequenceExecutionProtocolBatches(e.Sequence->ID()));
  };
}

http::Handler SequencesProtocolsGet(std::shared_ptr<const SequenceProtocolBatches> l) {
  // The capture copies the shared pointer: the handler answers requests after this function has
  // returned and keeps the store alive for them.
  return [l](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    sendProtocols(w, l->SequenceExecutionProtocolBatchesForProject(e.Project->ID()));
  };
}

}  // namespace vrn::web::handler::json
