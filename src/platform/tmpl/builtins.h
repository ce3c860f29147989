#pragma once
// The functions every template may call: and or not eq ne lt le gt ge len
// index slice print printf println html js urlquery call.

#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/tmpl/value.h"

namespace vrn::platform::tmpl::detail {

enum class Builtin : uint8_t {
  And, Or, Not, Eq, Ne, Lt, Le, Gt, Ge, Len, Index, Slice, Print, Printf, Println, HTMLEscape, JSEscape,
  URLQuery, Call,
};

std::optional<Builtin> FindBuiltin(std::string_view name);

// A failure inside an evaluation; the executor adds where it happened.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every built-in but and/or, which the executor evaluates lazily. Throws Failure.
Value CallBuiltin(Builtin b, std::string_view name, Args args);

}  // namespace vrn::platform::tmpl::detail
