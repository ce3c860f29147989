#pragma once
// Runs an escaped template against data.

#include <string>

#include "platform/tmpl/escape.h"
#include "platform/tmpl/value.h"

namespace vrn::platform::tmpl::detail {

// Appends the output to `out`; the variant, and those it calls, are
// prepared (see PrepareVariant). Throws ExecError naming the template, the
// line and the action; `out` then holds partial output that the caller drops.
void Execute(const Variant& v, const Value& data, const FuncMap& funcs, std::string& out);

// Readies a new variant for its executions: works out what its constant
// actions write (see Constant), each call made once here and one that fails
// left to the execution, which reports it; how its actions that only read
// data are run; and the steps of its lists.
void PrepareVariant(Variant& v, const FuncMap& funcs);

}  // namespace vrn::platform::tmpl::detail
