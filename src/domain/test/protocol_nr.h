#pragma once
// Protocol numbers, handed out one at a time across the process.

#include "domain/id/id.h"
#include "domain/test/protocol.h"

#include <vector>

namespace vrn::domain::test {

// The store operations protocol numbering needs; both throw on failure.
class ProtocolLister {
 public:
  virtual ~ProtocolLister() = default;
  virtual CaseExecutionProtocol GetCaseExecutionProtocol(const id::ProtocolID& id) const = 0;
  // The ids of the stored protocols of the version's test: every version,
  // and only protocols of the test's kind.
  virtual std::vector<id::ProtocolID> GetTestVersionProtocols(const id::TestVersionID& tv) const = 0;
};

// The next protocol number for a run of tv. Numbers count per test (owner,
// project, name and kind), so that a test and a number name one protocol;
// the first number of a test in this process is one above the highest
// stored number of any of its versions. Every call hands out a new number.
// A lister failure passes unchanged and leaves the count as it was.
int GetProtocolNr(const ProtocolLister& lister, const id::TestVersionID& tv);

// Forgets the numbers handed out, so that the next one of each test is one
// above its highest stored number again: for a process that puts another
// database in the place of its own (each test site makes a fresh one).
void ForgetProtocolNrs();

}  // namespace vrn::domain::test
