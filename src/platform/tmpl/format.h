#pragma once
// The text forms of values: what an action writes, and the print, println
// and printf built-ins.

#include <string>
#include <string_view>

#include "platform/tmpl/value.h"

namespace vrn::platform::tmpl {

// What an action writes for the value before escaping: nothing for null and
// for no value, the RFC 3339 text of a time, "[a b]" for a list,
// "map[k:v]" for a map, "{v1 v2}" for a record.
void AppendText(const Value& v, std::string& out);
// The same, but null and no value print as "<nil>" (print and printf).
void AppendPrint(const Value& v, std::string& out);

}  // namespace vrn::platform::tmpl

namespace vrn::platform::tmpl::detail {

// print: operands joined, with a space between two operands when neither is text.
std::string Sprint(Args args);
// println: operands joined by spaces, and a line break.
std::string Sprintln(Args args);
// printf with the verbs v s d q x X o b c U e E f F g G t T and %%.
std::string Sprintf(std::string_view format, Args args);

// Floats: 'g' with precision -1 is the shortest form that reads back
// exactly, written with an exponent when that is below -4 or at least 6.
void AppendFloat(double d, char fmt, int prec, std::string& out);
// A float as JSON writes it; false for NaN and the infinities.
bool AppendJSONFloat(double d, std::string& out);

}  // namespace vrn::platform::tmpl::detail
