#pragma once
// The rules a new name must follow. A name breaking one is refused with the
// "Invalid name" answer of the first rule that fails, in this order: at least
// four bytes (one for user names), none of "/", "\", "?", "#" (tested in that
// order), no control bytes, and not a fixed word of the route table at the
// place where such a name stands in a path (a case named "json" could never
// be opened). The name is checked as given: callers trim it first.

#include <string_view>

namespace vrn::domain::id {

enum class NameKind { User, Group, Project, Case, Sequence };

void CheckNewName(std::string_view name, NameKind kind);

}  // namespace vrn::domain::id
