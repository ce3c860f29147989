#pragma once
// The data set of bench/fixture for a vrn about to start: StartedVrn's
// prepare step writes the schema and alice's project Shop (10,000 cases,
// 100,000 case protocols) into the data directory beside the base path, and
// makes the project public, so that a visitor may read it. The database is
// closed again: store::engine() is not to be used after it.

#include <filesystem>
#include <string>

namespace vrn::bench {

void PreparePublicShop(const std::filesystem::path& base);

// An account that may sign in with the password, added to the database of
// a prepared data set; its name is also the local part of its address.
void AddAccount(const std::filesystem::path& base, const std::string& name, const std::string& password);

}  // namespace vrn::bench
