#include "domain/id/names.h"
#include "domain/id/refusal.h"
#include "platform/text/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

namespace vrn::domain::id {
namespace {

constexpr std::size_t kMinNameBytes = 4;
constexpr std::array<char, 4> kForbidden = {'/', '\\', '?', '#'};

// The fixed first path segments: a user or group name stands there.
constexpr std::array<std::string_view, 15> kOwnerWords = {
    "about",   "register", "signin",   "signout", "explore", "settings", "projects",    "groups",
    "dashboard", "markdown", "sanitize", "users",  "static",  "data",    "favicon.ico"};
// "." and ".." are resolved away when a path is cleaned. Group names are too
// short to be either; user names have no minimum length.
constexpr std::array<std::string_view, 2> kDotWords = {".", ".."};
// The fixed segments after "testcases/" and "testsequences/" of a project.
constexpr std::array<std::string_view, 4> kCaseWords = {"new", "save", "json", "print"};
constexpr std::array<std::string_view, 5> kSequenceWords = {"new", "save", "json", "info", "print"};

template <std::size_t N>
bool oneOf(std::string_view name, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), name) != words.end();
}

bool reserved(std::string_view name, NameKind kind) {
  switch (kind) {
    case NameKind::User: return oneOf(name, kOwnerWords) || oneOf(name, kDotWords);
    case NameKind::Group: return oneOf(name, kOwnerWords);
    case NameKind::Case: return oneOf(name, kCaseWords);
    case NameKind::Sequence: return oneOf(name, kSequenceWords);
    default: return false;
  }
}

// Labels, SUT versions and variants stand in no path of their own.
bool lengthAlone(NameKind kind) {
  return kind == NameKind::Label || kind == NameKind::SUTVersion || kind == NameKind::Variant;
}

// How the refusal of a long name names its kind.
std::string_view nounOf(NameKind kind) {
  switch (kind) {
    case NameKind::User: return "A user name";
    case NameKind::Group: return "A group name";
    case NameKind::Project: return "A project name";
    case NameKind::Case: return "A test case name";
    case NameKind::Sequence: return "A test sequence name";
    case NameKind::Label: return "A label name";
    case NameKind::SUTVersion: return "A SUT version name";
    case NameKind::Variant: return "A variant name";
  }
  return "A name";
}

bool hasControlByte(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

[[noreturn]] void refuseName(std::string message, std::string log) {
  Refuse(400, "Invalid name", std::move(message), std::move(log));
}

// What the log shows of a name that may be long: its start and its length.
std::string logged(std::string_view name) {
  constexpr std::size_t kShown = 80;
  if (name.size() <= kShown) return platform::text::Quote(name);
  return fmt::format("{}... ({} bytes)", platform::text::Quote(name.substr(0, kShown)), name.size());
}

}  // namespace

std::size_t MaxNameBytes(NameKind kind) {
  switch (kind) {
    case NameKind::User:
    case NameKind::Group: return kMaxOwnerNameBytes;
    case NameKind::Project: return kMaxProjectNameBytes;
    case NameKind::Case:
    case NameKind::Sequence: return kMaxTestNameBytes;
    case NameKind::Label: return kMaxLabelNameBytes;
    case NameKind::SUTVersion:
    case NameKind::Variant: return kMaxSUTVersionNameBytes;
  }
  return 0;
}

void CheckNameLength(std::string_view name, NameKind kind) {
  const std::size_t max = MaxNameBytes(kind);
  if (name.size() <= max) return;
  refuseName(fmt::format("{} can hold at most {} bytes (a letter beyond ASCII takes two to four). Please choose a "
                         "shorter name.",
                         nounOf(kind), max),
             fmt::format("The name, sent by the client, was too long: {}.", logged(name)));
}

void CheckNewName(std::string_view name, NameKind kind) {
  if (lengthAlone(kind)) return CheckNameLength(name, kind);
  if (kind == NameKind::User && name.empty()) {
    refuseName("The name should contain at least one character.", "The name, sent by the client, was empty.");
  }
  if (kind != NameKind::User && name.size() < kMinNameBytes) {
    refuseName("The name should contain at least four characters.", "The name, sent by the client, was too short.");
  }
  CheckNameLength(name, kind);
  for (const char c : kForbidden) {
    if (name.find(c) == std::string_view::npos) continue;
    refuseName(std::string("The given name contains the forbidden character '") + c +
                   "'. Please remove or replace this character",
               std::string("The name, sent by the client, contained forbidden char ('") + c + "').");
  }
  if (hasControlByte(name)) {
    refuseName("The given name contains a control character. Please remove this character.",
               "The name, sent by the client, contained a control character: " + logged(name) + ".");
  }
  if (reserved(name, kind)) {
    refuseName("The given name is reserved. Please choose another name.",
               "The name, sent by the client, is reserved: " + platform::text::Quote(name) + ".");
  }
}

}  // namespace vrn::domain::id
