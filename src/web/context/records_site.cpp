// Comments, task lists, the system settings, delete dialogs and dashboards.

#include <memory>

#include "web/context/record_types.h"
#include "web/context/records.h"

namespace vrn::web::context::detail {

namespace dashboard = domain::dashboard;

// The names given to the visitor become both the template fields and the JSON keys, and their
// order is the order of the keys. Renaming or moving one changes what scripts receive.
template <>
struct Describe<domain::system::SystemSettings> {
  // Self is deduced together with its constness, so one body serves a visitor that reads a const
  // object and one that gets members it can change.
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Id", s.Id);
    v("IsDisplayGlobalMessage", s.IsDisplayGlobalMessage);
    v("IsAccessAllowed", s.IsAccessAllowed);
    v("IsRegistrationAllowed", s.IsRegistrationAllowed);
    v("IsEmailVerification", s.IsEmailVerification);
    // This is a flag, while GlobalMessageExpirationDate below is the time itself. The names differ
    // by the leading "Is", so they are easy to swap.
    v("IsGlobalMessageExpirationDate", s.IsGlobalMessageExpirationDate);
    v("GlobalMessage", s.GlobalMessage);
    v("GlobalMessageType", s.GlobalMessageType);
    v("GlobalMessageTimeStamp", s.GlobalMessageTimeStamp);
    v("GlobalMessageExpirationDate", s.GlobalMessageExpirationDate);
    v("GlobalMessageExpirationDateUnix", s.GlobalMessageExpirationDateUnix);
  }
};

template <>
struct Describe<domain::modal::DeleteMessage> {
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    // Header text is passed on as it stands, leading space included: the dialog for test cases
    // shows " Delete Test Case".
    v("Header", s.Header);
    v("Message", s.Message);
    v("ModalID", s.ModalID);
    v("DeleteButtonID", s.DeleteButtonID);
  }
};

template <>
struct Describe<dashboard::CaseResult> {
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    // TestCase can be null, as it is in a default-made result. Scripts then get null, and a
    // template should test it before reading a field of it.
    v("TestCase", s.TestCase);
    // Results and Protocols need not be equally long: two versions with a single run give Results
    // [1,4] beside one protocol. An index into one is not an index into the other.
    v("Results", s.Results);
    v("Protocols", s.Protocols);
  }
};

template <>
struct Describe<dashboard::SequenceResult> {
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("TestSequence", s.TestSequence);
    v("Results", s.Results);
    v("Protocols", s.Protocols);
  }
};

// The elements of both kinds of dashboard.
template <class Element>
  requires std::is_same_v<Element, dashboard::DashboardElement> ||
           std::is_same_v<Element, dashboard::DashboardElement_Sequences>
struct Describe<Element> {
  // The constraint limits this description to the two element types named in it, so a third kind
  // of dashboard element needs its own or has to be added there.
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Versions", s.Versions);
    v("Variant", s.Variant);
    v("Results", s.Results);
  }
};

template <>
struct Describe<dashboard::Dashboard> {
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Project", s.Project);
    v("Cases", s.Cases);
    v("Versions", s.Versions);
    v("Variants", s.Variants);
    // Templates and scripts see this map keyed by the name of the test, for example "Login" with a
    // list holding its one run.
    v("ProtocolMap", s.ProtocolMap);
    v("DashboardElements", s.DashboardElements);
  }
};

template <>
struct Describe<dashboard::Dashboard_Sequences> {
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Project", s.Project);
    // Sequences stands where the dashboard of cases has Cases; the other names are the same, so
    // markup for the two differs in this field.
    v("Sequences", s.Sequences);
    v("Versions", s.Versions);
    v("Variants", s.Variants);
    v("ProtocolMap", s.ProtocolMap);
    v("DashboardElements", s.DashboardElements);
  }
};

}  // namespace vrn::web::context::detail

namespace vrn::platform::tmpl {

namespace dashboard = domain::dashboard;
namespace task = domain::task;
using web::context::DescribedRecord;

namespace {

// Copies of the items that keep themselves alive: the list they were taken
// from is gone once the field has been read.
Value ownedItems(const task::List& list) {
  // List without a qualifier is the list type of the templates here, not task::List. An empty task
  // list gives an empty one, and a range over it then runs no rounds.
  List items;
  items.reserve(list.Tasks.size());
  // Each item is copied into a shared object that its value holds on to. A value pointing into
  // list.Tasks would be left dangling when that list is destroyed.
  for (const auto& item : list.Tasks) items.emplace_back(std::make_shared<const task::Item>(item));
  return Value(std::move(items));
}

}  // namespace

template <>
const RecordType& RecordTypeOf<domain::comment::Comment>() {
  static const RecordType type = DescribedRecord<domain::comment::Comment>("Comment");
  return type;
}

template <>
const RecordType& RecordTypeOf<task::ItemReference>() {
  static const RecordType type = DescribedRecord<task::ItemReference>("ItemReference");
  return type;
}

template <>
const RecordType& RecordTypeOf<task::Item>() {
  static const RecordType type = DescribedRecord<task::Item>("Item");
  return type;
}

template <>
const RecordType& RecordTypeOf<task::List>() {
  // The lists are filtered anew on each read. The result of the getter lives until ownedItems has
  // returned, which is long enough to copy from. Items keep their Index: with task 0 done, the
  // undone list starts at Index 1.
  static const RecordType type =
      DescribedRecord<task::List>("List")
          .Field("GetTaskUndone", [](const task::List& l) { return ownedItems(l.GetTaskUndone()); })
          .Field("GetTaskDone", [](const task::List& l) { return ownedItems(l.GetTaskDone()); });
  return type;
}

template <>
const RecordType& RecordTypeOf<domain::system::SystemSettings>() {
  using domain::system::SystemSettings;
  // The date picker text is month, day, year, so 5 March 2019 gives "03/05/2019". The two added
  // fields serve templates and do not appear in the JSON.
  static const RecordType type =
      DescribedRecord<SystemSettings>("SystemSettings")
          .Field("GetExpirationDateForDatePicker",
                 [](const SystemSettings& s) { return Value(s.GetExpirationDateForDatePicker()); })
          // As of the moment the page reads it.
          .Field("IsGlobalMessageActive", [](const SystemSettings& s) {
            // The clock is read inside the lambda. The type is built once for the whole process,
            // so a time taken while building it would stay fixed. Two reads on one page may fall
            // on either side of the expiry.
            return Value(s.IsGlobalMessageActive(platform::timeutil::Time::Now()));
          });
  return type;
}

template <>
const RecordType& RecordTypeOf<domain::modal::DeleteMessage>() {
  static const RecordType type = DescribedRecord<domain::modal::DeleteMessage>("DeleteMessage");
  return type;
}

template <>
const RecordType& RecordTypeOf<dashboard::CaseResult>() {
  static const RecordType type = DescribedRecord<dashboard::CaseResult>("CaseResult");
  return type;
}

template <>
const RecordType& RecordTypeOf<dashboard::DashboardElement>() {
  // The fields come from the constrained description above, shared with the sequence kind; just
  // the type name differs.
  static const RecordType type = DescribedRecord<dashboard::DashboardElement>("DashboardElement");
  return type;
}

template <>
const RecordType& RecordTypeOf<dashboard::Dashboard>() {
  // Nested records bring their own JSON form, so a change to the form of a project, case or
  // protocol also shows in the dashboard that scripts get.
  static const RecordType type = DescribedRecord<dashboard::Dashboard>("Dashboard");
  return type;
}

template <>
const RecordType& RecordTypeOf<dashboard::SequenceResult>() {
  static const RecordType type = DescribedRecord<dashboard::SequenceResult>("SequenceResult");
  return type;
}

template <>
const RecordType& RecordTypeOf<dashboard::DashboardElement_Sequences>() {
  static const RecordType type =
      DescribedRecord<dashboard::DashboardElement_Sequences>("DashboardElement_Sequences");
  return type;
}

template <>
const RecordType& RecordTypeOf<dashboard::Dashboard_Sequences>() {
  // This one describes Sequences and has no Cases field, so a template written for the dashboard
  // of cases cannot be reused unchanged.
  static const RecordType type = DescribedRecord<dashboard::Dashboard_Sequences>("Dashboard_Sequences");
  return type;
}

}  // namespace vrn::platform::tmpl
