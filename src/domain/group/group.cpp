/*
 * Builds a group record from raw texts; it neither checks the name rules nor stores anything.
 */
#include "domain/group/group.h"
#include "platform/text/text.h"

namespace vrn::domain::group {

Group NewGroup(std::string_view name, std::string_view description, visibility::Visibility vis,
               std::map<std::string, user::User> members) {
  Group g;
  g.Name = platform::text::Trim(name);
  g.Description = platform::text::Trim(description);
  g.Visibility = vis;
  // The map came in by value, so moving it avoids copying the users again.
  g.Members = std::move(members);
  g.CreationDate = platform::timeutil::Time::NowRoundedToSecond();
  return g;
}

}  // namespace vrn::domain::group
