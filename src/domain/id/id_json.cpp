/*
 * Writes and reads the JSON forms of the identifiers. Project and test ids pass through a record
 * that holds the owner alone, so their other parts are lost in writing and come back empty.
 * Version and protocol ids pass through a map of texts: reading collects the members first and
 * then parses the truth value and the numbers.
 */
#include "domain/id/id.h"
#include "platform/text/text.h"

#include <limits>
#include <map>

namespace vrn::domain::id {
namespace {

namespace jsonform = platform::jsonform;
using platform::text::Quote;

// A project or test id inside a record carries only its owner.
struct OwnerOnly {
  std::string ActorID;
  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("ActorID", s.ActorID);
  }
};

void writeOwnerOnly(jsonform::Writer& w, const ProjectID& id) { jsonform::WriteValue(w, OwnerOnly{id.Owner()}); }

std::string readOwnerOnly(const jsonform::Node& n) {
  OwnerOnly o;
  jsonform::ReadValue(n, o);
  return o.ActorID;
}

// A decimal integer with an optional sign that fits an int.
int parseNumber(const jsonform::Node& n, const std::string& key, const std::string& s) {
  // "+4" gives 4 and "007" gives 7; "2.0", "99999999999" and an empty text give no value.
  const auto value = platform::text::ParseInt32(s);
  // Fail throws, so the dereference below is reached only with a value.
  if (!value) n.Fail("\"" + key + "\" is no integer: " + Quote(s));
  return *value;
}

// The members of a test-version or protocol id; all of them must be texts.
std::map<std::string, std::string> readTexts(const jsonform::Node& n) {
  std::map<std::string, std::string> members;
  // Unknown keys are accepted, but their values must be texts as well; a null document leaves the
  // map empty.
  jsonform::ReadValue(n, members);
  return members;
}

// The map is not const because looking up a missing key adds an empty text. So a missing Owner,
// Project or Test reads as empty, while a missing isCase or TestVersion fails to parse.
TestVersionID testVersionFrom(const jsonform::Node& n, std::map<std::string, std::string>& m) {
  const auto isCase = platform::text::ParseBool(m["isCase"]);
  if (!isCase) n.Fail("\"isCase\" is no truth value: " + Quote(m["isCase"]));
  const int version = parseNumber(n, "TestVersion", m["TestVersion"]);
  return TestVersionID(TestID(ProjectID(ActorID(m["Owner"]), m["Project"]), m["Test"], *isCase), version);
}

// A test-version id, with the protocol number when there is one; members in
// ascending byte order of their keys.
void writeTexts(jsonform::Writer& w, const TestVersionID& id, const int* protocol) {
  w.BeginObject();
  w.Field("Owner", id.Owner());
  w.Field("Project", id.Project());
  if (protocol != nullptr) w.Field("Protocol", std::to_string(*protocol));
  w.Field("Test", id.Test());
  w.Field("TestVersion", std::to_string(id.TestVersion()));
  // Small letters sort after capitals in byte order, so this key comes last.
  w.Field("isCase", id.IsCase() ? "true" : "false");
  w.EndObject();
}

}  // namespace

void WriteJSON(jsonform::Writer& w, const ActorID& id) { w.String(id.Actor()); }
void ReadJSON(const jsonform::Node& n, ActorID& id) {
  // A JSON null leaves the id as it was.
  if (!n.IsNull()) id = ActorID(n.String());
}
std::string JSONKey(const ActorID& id) { return id.Actor(); }
void ReadJSONKey(std::string_view text, ActorID& id) { id = ActorID(std::string(text)); }

void WriteJSON(jsonform::Writer& w, const ProjectID& id) { writeOwnerOnly(w, id); }
void ReadJSON(const jsonform::Node& n, ProjectID& id) { id = ProjectID(ActorID(readOwnerOnly(n)), ""); }
void WriteJSON(jsonform::Writer& w, const TestID& id) { writeOwnerOnly(w, id); }
void ReadJSON(const jsonform::Node& n, TestID& id) {
  // The kind is not in the text, so a case comes back with isCase false.
  id = TestID(ProjectID(ActorID(readOwnerOnly(n)), ""), "", false);
}

void WriteJSON(jsonform::Writer& w, const TestVersionID& id) { writeTexts(w, id, nullptr); }

void ReadJSON(const jsonform::Node& n, TestVersionID& id) {
  auto members = readTexts(n);
  id = testVersionFrom(n, members);
}

void WriteJSON(jsonform::Writer& w, const ProtocolID& id) { writeTexts(w, id, &id.Protocol); }

void ReadJSON(const jsonform::Node& n, ProtocolID& id) {
  auto members = readTexts(n);
  // Built first, so a bad isCase or TestVersion is reported before a bad Protocol.
  TestVersionID version = testVersionFrom(n, members);
  id = ProtocolID(std::move(version), parseNumber(n, "Protocol", members["Protocol"]));
}

}  // namespace vrn::domain::id
