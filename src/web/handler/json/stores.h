#pragma once
// What the label and SUT-version writes need of the stores: each saves one
// part of a stored test or project and nothing else, in one transaction, so
// that a write never puts back what a concurrent request changed elsewhere
// in the record. And what the protocol lists need: the protocols handed out
// one at a time, so that a list is written as it is read and never held
// whole. Failures are exceptions.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "domain/id/id.h"
#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"

namespace vrn::web::handler::json {

// The label links of a stored case, by label name.
class CaseLabelsSaver {
 public:
  virtual ~CaseLabelsSaver() = default;
  virtual void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const = 0;
};

// The label links of a stored sequence, by label name.
class SequenceLabelsSaver {
 public:
  virtual ~SequenceLabelsSaver() = default;
  virtual void SaveLabels(const domain::id::TestID& id, const std::vector<domain::project::Label>& labels) const = 0;
};

// The project's labels, matched with the stored ones by name.
class ProjectLabelsSaver {
 public:
  virtual ~ProjectLabelsSaver() = default;
  virtual void SaveLabels(const domain::id::ProjectID& id, const std::vector<domain::project::Label>& labels) const = 0;
};

// The project's whole set of SUT versions, each saved under its name.
class ProjectVersionsSaver {
 public:
  virtual ~ProjectVersionsSaver() = default;
  virtual void SaveVersions(const domain::id::ProjectID& id,
                            const std::map<std::string, domain::project::Version>& versions) const = 0;
};

// The project's cases that have a version, and all its sequences (those
// without versions too), by name, handed to each in turn; each returns
// false to end the read early.
class CaseStreamer {
 public:
  virtual ~CaseStreamer() = default;
  virtual void EachCase(const domain::id::ProjectID& project,
                        const std::function<bool(domain::test::Case&)>& each) const = 0;
};

class SequenceStreamer {
 public:
  virtual ~SequenceStreamer() = default;
  virtual void EachSequence(const domain::id::ProjectID& project,
                            const std::function<bool(domain::test::Sequence&)>& each) const = 0;
};

// Every protocol of a case, or of all cases of a project, of all versions,
// handed to each in turn newest first: the later execution time first, then
// the higher number, then in the order stored. each returns false to end
// the read early. A test or project that is not stored has none.
class CaseProtocolStreamer {
 public:
  virtual ~CaseProtocolStreamer() = default;
  virtual void EachCaseExecutionProtocol(
      const domain::id::TestID& test, const std::function<bool(domain::test::CaseExecutionProtocol&)>& each) const = 0;
  virtual void EachCaseExecutionProtocolForProject(
      const domain::id::ProjectID& project,
      const std::function<bool(domain::test::CaseExecutionProtocol&)>& each) const = 0;
};

// The same for the protocols of sequences.
class SequenceProtocolStreamer {
 public:
  virtual ~SequenceProtocolStreamer() = default;
  virtual void EachSequenceExecutionProtocol(
      const domain::id::TestID& test,
      const std::function<bool(domain::test::SequenceExecutionProtocol&)>& each) const = 0;
  virtual void EachSequenceExecutionProtocolForProject(
      const domain::id::ProjectID& project,
      const std::function<bool(domain::test::SequenceExecutionProtocol&)>& each) const = 0;
};

}  // namespace vrn::web::handler::json
