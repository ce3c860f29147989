#pragma once
// Reads whole execution protocols with a fixed number of queries, however
// many protocols a read takes in. The names in a protocol's TestVersion are
// read from the rows its ids point at, so a protocol follows its test and
// project through renames.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/test/protocol.h"
#include "platform/mapper/querier.h"

namespace vrn::store {

// The protocols a read takes in: a condition on the protocol table under
// the alias p (constant text only) and its bound values.
struct protocolScope {
  std::string where;
  platform::mapper::Args args;
};

// Case protocols in the order they were stored, each with its step
// protocols in step order and its precondition results in list order. A
// stored result text that is not a result's name fails the read.
std::vector<domain::test::CaseExecutionProtocol> readCaseProtocols(platform::mapper::Querier& q,
                                                                   const protocolScope& scope);

// A sequence protocol is whole while it has as many case protocols as its
// run stored. One that lost some (only a database changed by hand gets
// there: the schema keeps a listed case, and protocols stored before the
// count was kept were counted with what they had) is read as a protocol
// that is not stored: its result and times stand for runs that can no
// longer be shown. Every read of sequence protocols takes only whole ones;
// this is the rule as a condition on the protocol row under the alias
// given, for reads that choose their rows in SQL.
std::string wholeSequenceProtocolSQL(std::string_view alias);

// Sequence protocols in the order they were stored, each with its
// precondition results and the ids of the case protocols of its run, in the
// order those were stored; the whole ones only.
std::vector<domain::test::SequenceExecutionProtocol> readSequenceProtocols(platform::mapper::Querier& q,
                                                                           const protocolScope& scope);

// Where a list of protocols newest first goes on: after the protocol of
// this execution date (as stored), number and row id.
struct protocolCursor {
  bool begun = false;
  std::string executionDate;
  int64_t protocolNr = 0;
  int64_t id = 0;
};

// The row id of the protocol stored last of the kind, 0 for none: a read
// that begins now takes in the protocols up to it.
int64_t lastCaseProtocolRowID(platform::mapper::Querier& q);
int64_t lastSequenceProtocolRowID(platform::mapper::Querier& q);

// The next at most n protocols of the scope as the two reads above make
// them, newest first (the later execution time first, then the higher
// number, then the one stored last), after the cursor and up to the row id
// bound, each handed to each in turn; those the reads leave out are passed
// over. Moves the cursor past them. False once the scope has no more; a
// batch of the scope's order comes from one range of an index, so a read of
// a few is quick however many the scope takes in.
template <class Protocol>
using protocolVisit = std::function<void(Protocol&)>;
bool nextCaseProtocols(platform::mapper::Querier& q, const protocolScope& scope, int64_t bound, protocolCursor& cursor,
                       std::size_t n, const protocolVisit<domain::test::CaseExecutionProtocol>& each);
bool nextSequenceProtocols(platform::mapper::Querier& q, const protocolScope& scope, int64_t bound,
                           protocolCursor& cursor, std::size_t n,
                           const protocolVisit<domain::test::SequenceExecutionProtocol>& each);

}  // namespace vrn::store
