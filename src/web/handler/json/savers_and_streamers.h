#pragma once
// What the label and SUT-version writes need of the stores: each saves one
// part of a stored test or project and nothing else, in one transaction, so
// that a write never puts back what a concurrent request changed elsewhere
// in the record. And what the long lists need: their items read a batch at
// a time, so that a list is written as its client takes it and never held
// whole. Declared in ports/, so that the stores meet them themselves.

#include "ports/cases.h"
#include "ports/projects.h"
#include "ports/protocols.h"
#include "ports/sequences.h"

namespace vrn::web::handler::json {

using ports::CaseBatches;
using ports::CaseLabelsSaver;
using ports::CaseProtocolBatches;
using ports::ProjectLabelsSaver;
using ports::ProjectVersionsSaver;
using ports::SequenceBatches;
using ports::SequenceLabelsSaver;
using ports::SequenceProtocolBatches;

}  // namespace vrn::web::handler::json
