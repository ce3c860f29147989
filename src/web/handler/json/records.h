#pragma once
// The JSON form of the records that the pages' scripts read and that a
// project file holds, and the readers of the label and SUT-version bodies
// that the dialogs send back.
//
// Records are written with platform::jsonform (keys in field order, maps by
// key bytes, "<", ">" and "&" escaped, RFC 3339 times, durations as
// {"Duration": nanoseconds}, results as numbers) with one rule of their own:
// a list without elements is null, as the stores hand records out; a map
// without members stays {}.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "platform/jsonform/jsonform.h"

namespace vrn::web::handler::json {

template <class T>
std::string Encode(const T& value) {
  return platform::jsonform::Write(value, platform::jsonform::EmptyList::Null);
}

// A list of protocols as the scripts read it: newest first, protocols of one
// time by number, the higher first (and else in the order given), and a
// protocol recorded anonymously without its tester's name.
std::string EncodeProtocols(std::vector<domain::test::CaseExecutionProtocol> protocols);
std::string EncodeProtocols(std::vector<domain::test::SequenceExecutionProtocol> protocols);

// A label list: an array of label objects, or null for none. Each element
// starts as an empty label, whatever stood at its place before. Throws
// jsonform::Error for anything else.
std::vector<domain::project::Label> ReadLabels(std::string_view body);

// A SUT-version map: an object from version name to version, or null for
// none. Beyond what jsonform refuses, a version that is null or whose "Name"
// is not its key throws jsonform::Error: a stored version is kept or
// deleted by its key but saved under its name, so such a body would save
// something other than what it says.
std::map<std::string, domain::project::Version> ReadVersions(std::string_view body);

}  // namespace vrn::web::handler::json
