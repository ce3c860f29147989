#pragma once
// Whether what an edit sent differs from the newest version: the content
// that a new version holds. Names, labels, commit messages and the minor
// flag are no content.

#include <string>
#include <vector>

#include "domain/test/test.h"
#include "web/handler/creation/inputs.h"

namespace vrn::web::handler::update {

// Description, preconditions, SUT versions, estimated duration or steps.
bool testCaseMetadataChanged(const creation::TestCaseInput& input, const domain::test::CaseVersion& newest);

// Another count of SUT versions, a name missing from the stored ones, or
// another set of variants: their order is no content, as the store keeps
// them in the project's order.
bool sutVersionsChanged(const creation::TestCaseInput& input, const domain::test::SUTVersions& stored);

// Hours against whole hours, minutes against the minutes within the hour.
bool timeChanged(int hours, int minutes, const domain::duration::Duration& stored);

// Another count, or another action or expected result at some position; the
// steps' numbers are not compared.
bool stepsChanged(const std::vector<creation::InputStep>& input, const std::vector<domain::test::Step>& stored);

// The texts of the preconditions, in order.
bool preconditionsChanged(const std::vector<std::string>& input,
                          const std::vector<domain::test::Precondition>& stored);

// Description, preconditions or the names of the cases, in order.
bool testSequenceMetaDataChanged(const creation::TestSequenceInput& input, const std::vector<std::string>& caseNames,
                                 const domain::test::SequenceVersion& newest);

}  // namespace vrn::web::handler::update
