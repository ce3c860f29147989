#pragma once
// The rules a new name must follow. A name breaking one is refused with the
// "Invalid name" answer of the first rule that fails, in this order: at least
// four bytes (one for user names), at most MaxNameBytes of its kind, none of
// "/", "\", "?", "#" (tested in that order), no control bytes, and not a
// fixed word of the route table at the place where such a name stands in a
// path (a case named "json" could never be opened). The name is checked as
// given: callers trim it first.
//
// Labels, SUT versions and variants follow the length rule alone
// (CheckNameLength): they stand in no path of their own, but in the label
// filter's query and the dashboard's, and on every page that shows them.

#include <cstddef>
#include <string_view>

namespace vrn::domain::id {

enum class NameKind { User, Group, Project, Case, Sequence, Label, SUTVersion, Variant };

// The longest names, in bytes. A name travels in paths and in the Referer
// that the next request carries, in the headers that name what a write made
// and in the Location of redirects, percent-encoded (up to three bytes for
// each of its bytes), and in cookies: the session names its user, and the
// protocol list keeps the test it shows. The longest address, an owner, a
// project and a test with the fixed segments around them, holds some 480
// bytes, 1.5 KB encoded, so a request that carries it twice (path and
// Referer) stays far inside the server's head limit of 64 KiB, as does a
// list's label filter of 100 labels (20 KB encoded), and a cookie with one
// name inside the 4 KiB that browsers keep. Users and groups share one name
// space, and so one length.
inline constexpr std::size_t kMaxOwnerNameBytes = 64;
inline constexpr std::size_t kMaxProjectNameBytes = 128;
inline constexpr std::size_t kMaxTestNameBytes = 256;  // cases and sequences
inline constexpr std::size_t kMaxLabelNameBytes = 64;
inline constexpr std::size_t kMaxSUTVersionNameBytes = 64;  // SUT versions and their variants

std::size_t MaxNameBytes(NameKind kind);

// All the rules above, for users, groups, projects, cases and sequences;
// for labels, SUT versions and variants the same as CheckNameLength.
void CheckNewName(std::string_view name, NameKind kind);
// The length rule alone: at most MaxNameBytes(kind).
void CheckNameLength(std::string_view name, NameKind kind);

}  // namespace vrn::domain::id
