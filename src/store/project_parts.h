#pragma once
// The parts of one stored project for a project read in part
// (ProjectsSQL::Load): each read from the engine when the project first asks
// for it, the members together with the roles they name.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "domain/project/project.h"
#include "platform/mapper/engine.h"

namespace vrn::store {

class ProjectPartsSQL final : public domain::project::PartsSource {
 public:
  ProjectPartsSQL(platform::mapper::Engine& engine, int64_t projectRowID) : e_(&engine), project_(projectRowID) {}

  std::map<std::string, domain::project::Version> ReadVersions() const override;
  std::vector<domain::project::Label> ReadLabels() const override;
  domain::project::Access ReadAccess() const override;

 private:
  platform::mapper::Engine* e_;
  int64_t project_;
};

}  // namespace vrn::store
