// The case, sequence and protocol lists of a project.

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "domain/color/color.h"
#include "domain/modal/modal.h"
#include "domain/project/permissions.h"
#include "platform/http/escape.h"
#include "platform/jsonform/jsonform.h"
#include "platform/tmpl/value.h"
#include "web/context/records.h"
#include "web/errors/errors.h"
#include "web/handler/display/page.h"
#include "web/handler/handler.h"
#include "web/handler/list/list.h"

namespace vrn::web::handler::list {

namespace http = platform::http;
using domain::project::Label;
using domain::project::Permissions;
using domain::project::Project;

namespace {

constexpr std::string_view kLabelModal = "modal/manage-labels";
constexpr std::string_view kDeleteModal = "modal/delete-pop-up";

// The names the request's "filter" asks for; none when it filters nothing.
std::vector<std::string> filterNames(const http::Request& r) {
  const std::string filter = r.FormValue("filter").value_or("");
  if (filter.empty() || filter == "[]" || !nlohmann::json::accept(filter)) return {};
  try {
    return platform::jsonform::Read<std::vector<std::string>>(filter);
  } catch (const platform::jsonform::Error& e) {
    throw errors::ConstructStd(400, "Invalid label filter.",
                               "The label filter has to be a list of label names.", &r)
        .WithLogf("The client sent the label filter {} that is no list of names.", filter)
        .WithCause(e)
        .Finish();
  }
}

// One label per name, in the request's order, described as the project
// describes it (empty when it has no label of that name).
std::vector<Label> filterLabels(const Project& p, const std::vector<std::string>& names) {
  std::vector<Label> labels;
  labels.reserve(names.size());
  for (const std::string& name : names) {
    const std::optional<Label> found = p.GetLabelByName(name);
    labels.push_back(found ? Label{name, found->Description, found->Color} : Label{name, "", ""});
  }
  return labels;
}

template <class Test>
bool containsLabels(const Test& t, const std::vector<Label>& wanted) {
  for (const Label& w : wanted) {
    bool carried = false;
    for (const Label& l : t.Labels) carried = carried || l.Name == w.Name;
    if (!carried) return false;
  }
  return true;
}

template <class Test>
std::vector<Test> keepLabelled(std::vector<Test> tests, const std::vector<Label>& wanted) {
  if (wanted.empty()) return tests;
  std::erase_if(tests, [&](const Test& t) { return !containsLabels(t, wanted); });
  return tests;
}

platform::tmpl::Value labelColors() {
  platform::tmpl::List colours;
  for (const std::string_view c : domain::color::LabelColors) colours.emplace_back(c);
  return platform::tmpl::Value(std::move(colours));
}

// The case or sequence list of the rows that rows reads: the tests key
// names the list.
template <class Rows>
http::Handler testsGet(Rows rows, std::string_view testsKey, std::string_view file) {
  return [rows = std::move(rows), testsKey, file](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::DisplayProject);
    const Project& p = page.Project();
    const std::vector<Label> filtered = filterLabels(p, filterNames(r));
    const auto tests = keepLabelled(rows(p.ID()), filtered);
    page.Context.With("Project", display::ShownProject(p))
        .With("Filtered", context::View(filtered))
        .With(testsKey, context::View(tests))
        .With("LabelColors", labelColors())
        .With("DeleteLabels", context::View(domain::modal::LabelDeleteMessage));
    page.Print(w, r, Frame::Project, {file, kLabelModal, kDeleteModal});
  };
}

}  // namespace

Selection GetSelection(const http::Request& r) {
  const std::optional<std::string> selected = r.Cookie("selected");
  const std::optional<std::string> type = r.Cookie("type");
  if (!selected || !type || (*type != "testcases" && *type != "testsequences")) return {"", "", "testcases"};
  const std::optional<std::string> name = http::Unescape(*selected);
  if (!name) return {"", "", "testcases"};
  return {*name, *name, *type};
}

http::Handler CasesGet(std::shared_ptr<const TestCaseRowLister> lister) {
  return testsGet([lister = std::move(lister)](const domain::id::ProjectID& p) { return lister->CaseRows(p); },
                  "TestCases", "tab-project/testcases/list");
}

http::Handler SequencesGet(std::shared_ptr<const TestSequenceRowLister> lister) {
  return testsGet([lister = std::move(lister)](const domain::id::ProjectID& p) { return lister->SequenceRows(p); },
                  "TestSequences", "tab-project/testsequences/list");
}

http::Handler ProtocolsGet(ProtocolListStores stores) {
  return [tcl = std::move(stores.Cases), tsl = std::move(stores.Sequences)](http::Answer& w, http::Request& r) {
    Page page = StartProjectPage(r, &Permissions::DisplayProject);
    const Project& p = page.Project();
    const auto sequences = tsl->SequenceNames(p.ID());
    const auto cases = tcl->CaseNames(p.ID());
    const Selection s = GetSelection(r);
    page.Context.With("SelectedTestCase", s.SelectedCase)
        .With("SelectedTestSequence", s.SelectedSequence)
        .With("SelectedType", s.SelectedType)
        .With("Project", display::ShownProject(p))
        .With("TestCases", context::View(cases))
        .With("TestSequences", context::View(sequences));
    page.Print(w, r, Frame::Project, {"tab-project/protocols/list"});
  };
}

}  // namespace vrn::web::handler::list
