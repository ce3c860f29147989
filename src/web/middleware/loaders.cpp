/*
 * Builds the filters that turn the names in a request's path into loaded objects. They depend on
 * order: Container leaves a user or group in the context, Project reads its name to form the
 * project's id, and the case and sequence loaders need that project in turn. Each filter either
 * stores its object and calls next, or ends the request without calling it. Lookups run through
 * Attempt, which keeps a thrown failure apart from an object that is simply absent, and loadInto
 * shares the storing and answering among the project, case and sequence loaders.
 */
#include <fmt/format.h>

#include <charconv>
#include <optional>

#include "domain/visibility/visibility.h"
#include "web/errors/errors.h"
#include "web/middleware/filter_faults.h"
#include "web/middleware/filters.h"
#include "web/middleware/keys.h"

namespace vrn::web::middleware {

namespace {

using domain::id::ActorID;
using domain::id::ProjectID;
using domain::id::TestID;
using platform::http::Answer;
using platform::http::ContextKey;
using platform::http::Handler;
using platform::http::Request;

// The answers of a loader for an object it cannot load.
template <class Id>
struct Texts {
  std::string_view notFoundTitle;
  std::string_view notFoundMessage;
  // Both log functions are plain pointers, so the lambdas given for them cannot capture anything;
  // the id is all they have to work with.
  std::string (*notFoundLog)(const Id&);
  std::string (*failedLog)(const Id&);
};

const Texts<ProjectID> kProjectTexts{
    "The project you requested doesn't exist.",
    "It seems that you requested a project that doesn't exist anymore.",
    [](const ProjectID& id) { return fmt::format("Client request non-existent project {}.", PlainForm(id)); },
    [](const ProjectID& id) { return fmt::format("Unable to load project with id: {}.", PlainForm(id)); },
};

const Texts<TestID> kCaseTexts{
    "The testcase you requested doesn't exist.",
    "It seems that you requested a test case that doesn't exist anymore.",
    [](const TestID& id) { return fmt::format("Client request non-existent testcase {}.", id.DebugString()); },
    [](const TestID& id) { return fmt::format("Unable to load testcase with id: {}.", id.DebugString()); },
};

const Texts<TestID> kSequenceTexts{
    "The sequence you requested doesn't exist.",
    "It seems that you requested a test sequence that doesn't exist anymore.",
    [](const TestID& id) { return fmt::format("Client request non-existent testsequence {}.", PlainForm(id)); },
    [](const TestID& id) { return fmt::format("Unable to load sequence with id: {}.", PlainForm(id)); },
};

// Loads the object of the id and puts it under the key, then calls next; a
// failing store is answered 500 and an object that does not exist 404.
template <class T, class Id, class Get>
void loadInto(Answer& w, Request& r, const Handler& next, const ContextKey<std::shared_ptr<T>>& key, const Id& id,
              const Get& get, const Texts<Id>& texts) {
  std::exception_ptr failure;
  auto loaded = Attempt<std::optional<T>>([&] { return get(id); }, failure);
  // An empty result alone does not tell a broken store from an absent object, so the failure has
  // to be tested first; otherwise a store that throws would be answered 404.
  if (failure) return RespondInternalError(w, r, texts.failedLog(id), failure);
  if (!loaded) {
    errors::ConstructStd(404, texts.notFoundTitle, texts.notFoundMessage, &r)
        .WithLog(texts.notFoundLog(id))
        .WithStackTrace(1)
        .Respond(w);
    return;
  }
  // The object moves into shared ownership here, so later filters and the handler all work on the
  // one instance in the context.
  AddToContext(r, key, std::make_shared<T>(std::move(*loaded)));
  next(w, r);
}

// The name of the user or group in the entry; null when it holds neither.
const std::string* containerName(const ContainerEntry* entry) {
  // Null has two sources: no entry under the key, or an entry whose pointer is empty. Both end in
  // the same answer in Project.
  if (entry == nullptr) return nullptr;
  return std::visit([](const auto& p) -> const std::string* { return p ? &p->Name : nullptr; }, *entry);
}

// Whom the project shows nothing (a visitor of a project that is not
// public, a signed-in user who is no member of a private one) is refused
// before any test is looked up, so that an existing and an unknown name
// read alike and the tests of the project cannot be probed one by one. A
// member, and the owner, keep the loaders' own answers.
bool refusedBeforeLookup(Answer& w, const Request& r, const domain::project::Project& p) {
  const UserEntry* entry = r.Value(UserKey());
  const domain::user::User* user = entry ? entry->get() : nullptr;
  // One of the three is enough to go on to the lookup: owning the project, having a role in it, or
  // holding a permission that is not the empty set. A visitor arrives here as a null user, so all
  // three calls must accept null.
  if (p.IsOwner(user) || p.GetRole(user) || p.GetPermissions(user) != domain::project::Permissions{}) return false;
  errors::Respond(Unauthorized(r), w);
  return true;
}

// A loader of a case or sequence of the project in the context.
template <class T, class Store>
platform::router::Filter testLoader(std::shared_ptr<const Store> store, const ContextKey<std::shared_ptr<T>>& key,
                                    std::string_view param, bool isCase, const Texts<TestID>& texts) {
  // The filter outlives this call, so it shares ownership of the store, while key and texts are
  // kept by reference. They must therefore last as long as the filter: pass the function-static
  // keys and the constants above, not temporaries. The same holds for the characters behind param.
  return [store, &key, param, isCase, &texts](Answer& w, Request& r, const Handler& next) {
    const auto name = RouteParam(w, r, param);
    // RouteParam has the answer in hand; when it yields no name the filter stops here and adds
    // nothing of its own.
    if (!name) return;
    const ProjectEntry* project = r.Value(ProjectKey());
    // A missing project means that the Project filter did not run before this one. That is a fault
    // of the route's setup and not of the client, hence an internal error instead of a 404.
    if (project == nullptr || *project == nullptr) {
      return RespondInternalError(w, r, "Given project is not a project, but <" + EntryText(project) + ">", nullptr);
    }
    // This must stay ahead of loadInto: once the store has been asked, its 404 would tell a
    // refused caller which names exist.
    if (refusedBeforeLookup(w, r, **project)) return;
    const auto get = [&](const TestID& id) { return store->Get(id); };
    loadInto(w, r, next, key, TestID((*project)->ID(), *name, isCase), get, texts);
  };
}

// A loader of the test of a run: by the posted row id when there is one.
template <class T, class Store>
platform::router::Filter runTestLoader(std::shared_ptr<const Store> store, const ContextKey<std::shared_ptr<T>>& key,
                                       std::string_view param, std::string_view rowField, bool isCase,
                                       const Texts<TestID>& texts) {
  return [store, &key, param, rowField, isCase, &texts](Answer& w, Request& r, const Handler& next) {
    const auto name = RouteParam(w, r, param);
    if (!name) return;
    const ProjectEntry* project = r.Value(ProjectKey());
    if (project == nullptr || *project == nullptr) {
      return RespondInternalError(w, r, "Given project is not a project, but <" + EntryText(project) + ">", nullptr);
    }
    if (refusedBeforeLookup(w, r, **project)) return;
    // Read per request from the posted form. Without a usable row the lookup goes by the name in
    // the path, as in testLoader.
    const std::optional<int64_t> row = PostedTestRow(r, rowField);
    const auto get = [&](const TestID& id) { return row ? store->GetByRow(id, *row) : store->Get(id); };
    loadInto(w, r, next, key, TestID((*project)->ID(), *name, isCase), get, texts);
  };
}

}  // namespace

std::optional<int64_t> PostedTestRow(const Request& r, std::string_view field) {
  const std::string text = r.FormValue(field).value_or("");
  int64_t row = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), row);
  // The whole text must be one positive number. "12" gives 12; "12a" stops at the "a" and fails
  // the end test; "0" and "-3" parse but are no row ids; an empty text or one beyond 64 bits sets
  // ec. The caller sees the same nullopt for each, and also for a field that was not sent.
  if (ec != std::errc() || end != text.data() + text.size() || row <= 0) return std::nullopt;
  return row;
}

platform::router::Filter Container(std::shared_ptr<const UserRetriever> users,
                                   std::shared_ptr<const GroupRetriever> groups) {
  return [users, groups](Answer& w, Request& r, const Handler& next) {
    const auto name = RouteParam(w, r, "container");
    if (!name) return;
    const ActorID id(*name);
    std::exception_ptr failure;
    // Users are asked first, so for a name that both a user and a group bear the user wins and the
    // groups are not consulted.
    if (auto user = Attempt<std::optional<domain::user::User>>([&] { return users->Get(id); }, failure)) {
      AddToContext(r, ContainerKey(), ContainerEntry(std::make_shared<domain::user::User>(std::move(*user))));
      return next(w, r);
    }
    // Groups are tried only after a clean "no such user". If the user store threw, going on could
    // report a user who exists as an unknown container, or take a group in his place.
    if (!failure) {
      if (auto group = Attempt<std::optional<domain::group::Group>>([&] { return groups->Get(id); }, failure)) {
        AddToContext(r, ContainerKey(), ContainerEntry(std::make_shared<domain::group::Group>(std::move(*group))));
        return next(w, r);
      }
    }
    if (failure) {
      return RespondInternalError(w, r, fmt::format("Unable to load container with id: '{}'.", *name), failure);
    }
    errors::ConstructStd(400, "Requested container doesn't exist!",
                         "You requested a container(group or user) which doesn't exist anymore or never existed.", &r)
        .WithLogf("Client request non-existent container '{}'.", *name)
        .WithStackTrace(1)
        .WithRequestDump(r)
        .Respond(w);
  };
}

platform::router::Filter Project(std::shared_ptr<const ProjectStore> projects) {
  return [projects](Answer& w, Request& r, const Handler& next) {
    const auto name = RouteParam(w, r, "project");
    if (!name) return;
    const ContainerEntry* container = r.Value(ContainerKey());
    const std::string* owner = containerName(container);
    if (owner == nullptr) {
      // Reached when Container did not run before this filter or left an empty pointer; the
      // project's id cannot be formed without the owner's name.
      return RespondInternalError(
          w, r, "Given container is neither a group nor a user, but <" + EntryText(container) + ">", nullptr);
    }
    const UserEntry* user = r.Value(UserKey());
    const domain::user::User* caller = user ? user->get() : nullptr;
    const auto get = [&](const ProjectID& id) {
      auto project = projects->Load(id, caller);
      // Set inside the lookup, so the header is in place before loadInto writes a 404 or calls
      // next. An absent project gets it as well, so its answer does not differ in this header from
      // that of a project that is not public.
      if (!project || project->Visibility != domain::visibility::Public) NoStore(w);
      return project;
    };
    // The owner half of the id is the name of the loaded container, not the text of the path. For
    // /alice/Shop with the user alice loaded, the id joins alice and Shop.
    loadInto(w, r, next, ProjectKey(), ProjectID(ActorID(*owner), *name), get, kProjectTexts);
  };
}

platform::router::Filter Testcase(std::shared_ptr<const TestCaseStore> cases) {
  return testLoader(std::move(cases), TestCaseKey(), "testcase", true, kCaseTexts);
}

platform::router::Filter TestSequence(std::shared_ptr<const TestSequenceStore> sequences) {
  return testLoader(std::move(sequences), TestSequenceKey(), "testsequence", false, kSequenceTexts);
}

platform::router::Filter RunTestcase(std::shared_ptr<const TestCaseRowStore> cases) {
  return runTestLoader(std::move(cases), TestCaseKey(), "testcase", "caseRow", true, kCaseTexts);
}

platform::router::Filter RunTestSequence(std::shared_ptr<const TestSequenceRowStore> sequences) {
  return runTestLoader(std::move(sequences), TestSequenceKey(), "testsequence", "sequenceRow", false, kSequenceTexts);
}

}  // namespace vrn::web::middleware
