#pragma once
// Runs an escaped template against data.

#include <string>

#include "platform/tmpl/escape.h"
#include "platform/tmpl/value.h"

namespace vrn::platform::tmpl::detail {

// Appends the output to `out`. Throws ExecError naming the template, the
// line and the action; `out` then holds partial output that the caller drops.
void Execute(const Variant& v, const Value& data, const FuncMap& funcs, std::string& out);

// Works out what the variant's constant actions write (see Constant): each
// call is made once here, and one that fails is left to the execution, which
// reports it.
void PrepareConstants(Variant& v, const FuncMap& funcs);

}  // namespace vrn::platform::tmpl::detail
