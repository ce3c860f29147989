#pragma once
// Reads whole execution protocols with a fixed number of queries, however
// many protocols a read takes in. The names in a protocol's TestVersion are
// read from the rows its ids point at, so a protocol follows its test and
// project through renames.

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

// The protocols as the two reads above make them, newest first: the later
// execution time first, then the higher number, then the one stored last.
// They are read a page of rows at a time and handed to each in turn, so that
// no more than a page is held however many the scope takes in; each returns
// false to end the read early.
template <class Protocol>
using protocolVisit = std::function<bool(Protocol&)>;
void eachCaseProtocolNewestFirst(platform::mapper::Querier& q, const protocolScope& scope,
                                 const protocolVisit<domain::test::CaseExecutionProtocol>& each);
void eachSequenceProtocolNewestFirst(platform::mapper::Querier& q, const protocolScope& scope,
                                     const protocolVisit<domain::test::SequenceExecutionProtocol>& each);

}  // namespace vrn::store
