#pragma once
// Reads whole execution protocols with a fixed number of queries, however
// many protocols a read takes in. The names in a protocol's TestVersion are
// read from the rows its ids point at, so a protocol follows its test and
// project through renames.

#include <string>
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

// Sequence protocols in the order they were stored, each with its
// precondition results and the ids of the case protocols of its run, in the
// order those were stored. A sequence protocol that has fewer case
// protocols than its run stored is not whole and is left out.
std::vector<domain::test::SequenceExecutionProtocol> readSequenceProtocols(platform::mapper::Querier& q,
                                                                           const protocolScope& scope);

}  // namespace vrn::store
