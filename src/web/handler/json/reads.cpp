#include <functional>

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
  const ContextEntities e = startRead(r, target);
  sendJSON(w, Encode(part(e)));
}

// "A/B/" names A and B; what follows the last "/" is no name.
std::vector<domain::id::TestID> namedCases(const domain::id::ProjectID& project, std::string_view list) {
  std::vector<domain::id::TestID> ids;
  for (std::size_t slash; (slash = list.find('/')) != std::string_view::npos; list.remove_prefix(slash + 1)) {
    ids.emplace_back(project, std::string(list.substr(0, slash)), true);
  }
  return ids;
}

// Streams the protocols that read hands to its visitor, as the scripts read
// them: a protocol recorded anonymously goes without its tester's name. The
// read stops, or is not begun, once the server refuses the answer.
template <class Protocol, class Read>
void streamProtocols(Answer& w, const Read& read) {
  ListStream list(w);
  const std::function<bool(Protocol&)> each = [&](Protocol& p) {
    if (p.IsAnonymous) p.UserName.clear();
    return list.Add(p);
  };
  if (!list.Refused()) read(each);
  list.End();
}

}  // namespace

http::Handler CasesGet(std::shared_ptr<const CaseStreamer> tcl) {
  return [tcl](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    ListStream list(w);
    if (!list.Refused()) tcl->EachCase(e.Project->ID(), [&](const domain::test::Case& c) { return list.Add(c); });
    list.End();
  };
}

void CaseGet(Answer& w, Request& r) {
  answerEntity(
      w, r, Target::Case, [](const ContextEntities& e) -> const auto& { return *e.Case; });
}

void CaseLabelsGet(Answer& w, Request& r) {
  answerEntity(
      w, r, Target::Case, [](const ContextEntities& e) -> const auto& { return e.Case->Labels; });
}

http::Handler SequencesGet(std::shared_ptr<const SequenceStreamer> t) {
  return [t](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    ListStream list(w);
    if (!list.Refused()) t->EachSequence(e.Project->ID(), [&](const domain::test::Sequence& s) { return list.Add(s); });
    list.End();
  };
}

http::Handler SequenceInfoGet(std::shared_ptr<const TestCaseGetter> tg) {
  return [tg](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    // A sequence version works out its information from its cases; one made
    // of the named cases gives theirs.
    domain::test::SequenceVersion draft;
    draft.Cases = GetTestCases(*tg, namedCases(e.Project->ID(), r.Query("newTestcases").value_or("")));
    std::string body;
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

http::Handler CaseProtocolsGet(std::shared_ptr<const CaseProtocolStreamer> l) {
  return [l](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Case);
    streamProtocols<domain::test::CaseExecutionProtocol>(
        w, [&](const auto& each) { l->EachCaseExecutionProtocol(e.Case->ID(), each); });
  };
}

http::Handler CasesProtocolsGet(std::shared_ptr<const CaseProtocolStreamer> l) {
  return [l](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    streamProtocols<domain::test::CaseExecutionProtocol>(
        w, [&](const auto& each) { l->EachCaseExecutionProtocolForProject(e.Project->ID(), each); });
  };
}

http::Handler SequenceProtocolsGet(std::shared_ptr<const SequenceProtocolStreamer> l) {
  return [l](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Sequence);
    streamProtocols<domain::test::SequenceExecutionProtocol>(
        w, [&](const auto& each) { l->EachSequenceExecutionProtocol(e.Sequence->ID(), each); });
  };
}

http::Handler SequencesProtocolsGet(std::shared_ptr<const SequenceProtocolStreamer> l) {
  return [l](Answer& w, Request& r) {
    const ContextEntities e = startRead(r, Target::Project);
    streamProtocols<domain::test::SequenceExecutionProtocol>(
        w, [&](const auto& each) { l->EachSequenceExecutionProtocolForProject(e.Project->ID(), each); });
  };
}

}  // namespace vrn::web::handler::json
