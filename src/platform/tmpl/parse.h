#pragma once
// Builds the parse trees of one file: its top-level text and one tree per
// {{define}} and {{block}}.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/tmpl/node.h"

namespace vrn::platform::tmpl::detail {

using Trees = std::map<std::string, std::shared_ptr<const Tree>, std::less<>>;

// `file` names the source in error texts; `topName` is the name of the tree of
// the top-level text; `hasFunc` tells which function names exist. Throws
// ParseError.
Trees Parse(std::string_view file, const std::string& topName, std::string_view text,
            const std::function<bool(std::string_view)>& hasFunc);

// Whether the tree holds only white space text (comments are gone already).
bool IsEmpty(const ListNode& root);

}  // namespace vrn::platform::tmpl::detail
