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
#include "domain/test/test.h"
#include "platform/jsonform/jsonform.h"

namespace vrn::web::handler::json {

template <class T>
std::string Encode(const T& value) {
  return platform::jsonform::Write(value, platform::jsonform::EmptyList::Null);
}

// Encode for one value after another (the elements of a long list), each
// written into the memory of the one before.
class Encoder {
 public:
  // The text of the value, until the next call.
  template <class T>
  std::string_view operator()(const T& value) {
    w_.Clear();
    platform::jsonform::WriteValue(w_, value);
    return w_.Text();
  }

 private:
  platform::jsonform::Writer w_{platform::jsonform::EmptyList::Null};
};

// A project as one file (the export's download, the import's input): the
// project record and every case and sequence of it with all its versions.
struct ExportJsonProject {
  domain::project::Project Project;
  std::vector<domain::test::Case> Cases;
  std::vector<domain::test::Sequence> Sequences;

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Project", s.Project);
    v("Cases", s.Cases);
    v("Sequences", s.Sequences);
  }
};

// The file's text: the records as Encode writes them, laid out one member a
// line with one tab per level of nesting.
std::string EncodeProjectFile(const ExportJsonProject& file);
// The first JSON value of the text as a project file. Throws jsonform::Error,
// also for a SUT version (of the project or of a case version) or a role
// whose "Name" is not its key, and for a SUT version of the project or a
// variant of one without a name, as ReadVersions does.
ExportJsonProject ReadProjectFile(std::string_view text);

// A label list: an array of label objects, or null for none. Each element
// starts as an empty label, whatever stood at its place before. Throws
// jsonform::Error for anything else.
std::vector<domain::project::Label> ReadLabels(std::string_view body);

// A SUT-version map: an object from version name to version, or null for
// none. Beyond what jsonform refuses, a version that is null or whose "Name"
// is not its key throws jsonform::Error: a stored version is kept or
// deleted by its key but saved under its name, so such a body would save
// something other than what it says. So does a version or a variant whose
// name is empty or blanks alone, which no run could name.
std::map<std::string, domain::project::Version> ReadVersions(std::string_view body);

}  // namespace vrn::web::handler::json
