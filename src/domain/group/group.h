#pragma once
// Groups own projects beside users; a group's name is its ActorID.

#include "domain/id/id.h"
#include "domain/user/user.h"
#include "domain/visibility/visibility.h"
#include "platform/timeutil/time.h"

#include <map>
#include <string>
#include <string_view>

namespace vrn::domain::group {

struct Group {
  std::string Name;
  std::string Description;
  visibility::Visibility Visibility{};
  // Filled only by whoever makes the record; never stored or loaded.
  std::map<std::string, user::User> Members;
  platform::timeutil::Time CreationDate;

  id::ActorID ID() const { return id::ActorID(Name); }

  template <class Self, class Visit>
  static void Fields(Self& s, Visit& v) {
    v("Name", s.Name);
    v("Description", s.Description);
    v("Visibility", s.Visibility);
    v("Members", s.Members);
    v("CreationDate", s.CreationDate);
  }
};

// Name and description trimmed, made now (rounded to the second).
Group NewGroup(std::string_view name, std::string_view description, visibility::Visibility vis,
               std::map<std::string, user::User> members);

}  // namespace vrn::domain::group
