#pragma once
// The JSON reads and writes of the pages' scripts inside a project: cases,
// sequences, labels, SUT versions, roles, protocols and the sequence
// information of a list of cases (GET), and the label and SUT-version
// dialogs' saves (POST). Every route lies below the project prefix, behind
// the Container and Project loaders (and the Testcase or TestSequence loader
// where the route names a test).
//
// A read needs DisplayProject and answers 200 with the JSON text of the
// records as records.h writes them. A write needs a signed-in user with the
// route's permission (EditCase; EditSequence for sequence labels), a body of
// type application/json (else 415) that reads as the route's value (else
// 400), and answers 200 with an empty body after one store transaction that
// changes nothing but the labels or SUT versions given. Failures are the
// frame's HTML error pages.

#include <memory>

#include "platform/http/handler.h"
#include "web/handler/json/savers_and_streamers.h"
#include "web/handler/store_interfaces.h"

namespace vrn::web::handler::json {

// GET P/testcases/json: the project's cases that have a version, by name,
// pulled a batch at a time as the client takes them (see the protocol
// lists below, and ports::CaseBatches for what a concurrent change does).
platform::http::Handler CasesGet(std::shared_ptr<const CaseBatches> tcl);
// GET P/testcases/:testcase/json and .../labels.
void CaseGet(platform::http::Answer& w, platform::http::Request& r);
void CaseLabelsGet(platform::http::Answer& w, platform::http::Request& r);

// GET P/testsequences/json: every sequence of the project, by name,
// pulled a batch at a time as the client takes them.
platform::http::Handler SequencesGet(std::shared_ptr<const SequenceBatches> t);
// GET P/testsequences/info?newTestcases=A/B/: what the named cases share
// (SUT versions and variants) and their summed estimated duration. Every
// name is followed by "/"; text after the last "/" is no name.
platform::http::Handler SequenceInfoGet(std::shared_ptr<const TestCaseGetter> tg);
// GET P/testsequences/:testsequence/json and .../labels.
void SequenceGet(platform::http::Answer& w, platform::http::Request& r);
void SequenceLabelsGet(platform::http::Answer& w, platform::http::Request& r);

// GET P/labels, P/versions and P/roles.
void ProjectLabelsGet(platform::http::Answer& w, platform::http::Request& r);
void ProjectVariantsGet(platform::http::Answer& w, platform::http::Request& r);
void ProjectRolesGet(platform::http::Answer& w, platform::http::Request& r);

// GET P/protocols/testcases/:testcase, P/protocols/testcases/ (the whole
// project), and the same for sequences: newest first (as the batches hand
// them out), a protocol recorded anonymously without its tester's name. A
// list is made a batch at a time as its client takes it (see
// http::Answer::Pull): a short one goes out whole with its length, a long
// one in pieces, each batch read on its own, so that however slowly the
// client reads nothing of the database is held meanwhile. A read that fails
// within the first pieces is answered and logged as any failure; later, it
// cuts the answer short.
platform::http::Handler CaseProtocolsGet(std::shared_ptr<const CaseProtocolBatches> l);
platform::http::Handler CasesProtocolsGet(std::shared_ptr<const CaseProtocolBatches> l);
platform::http::Handler SequenceProtocolsGet(std::shared_ptr<const SequenceProtocolBatches> l);
platform::http::Handler SequencesProtocolsGet(std::shared_ptr<const SequenceProtocolBatches> l);

// POST P/testcases/:testcase/labels and P/testsequences/:testsequence/labels:
// the test's labels, linked by name to the project's (names the project
// lacks drop out; descriptions and colours stay the project's).
platform::http::Handler CaseLabelsPost(std::shared_ptr<const CaseLabelsSaver> tcs);
platform::http::Handler SequenceLabelsPost(std::shared_ptr<const SequenceLabelsSaver> tss);
// POST P/labels: the project's labels, matched by name. A colour that is
// not six hexadecimal digits or empty is a 400.
platform::http::Handler ProjectLabelsPost(std::shared_ptr<const ProjectLabelsSaver> ps);
// PUT P/labels with [old, new]: renames the project's label of the old name
// in place (its tests keep it) and gives it the new description and colour
// (empty ones keep the stored). A new name that is empty or another label's,
// and a colour as above, are a 400; a label of the old name that is gone, a
// 404; a name taken meanwhile, a 409.
platform::http::Handler ProjectLabelsPut(std::shared_ptr<const ProjectLabelUpdater> pu);
// POST P/versions: the project's whole set of SUT versions with variants.
platform::http::Handler ProjectVariantsPost(std::shared_ptr<const ProjectVersionsSaver> ps);

}  // namespace vrn::web::handler::json
