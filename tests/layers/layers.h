#pragma once
// The boundaries of the packages below src/, read from the source tree.
// A package is a folder with a CMakeLists.txt; a file belongs to the nearest
// such folder above it. Two things are checked:
//
// - Include edges that the layering forbids (platform reaching out of
//   platform, store reaching web, a handler package reaching a store, ...).
// - The DEPS and TEST_DEPS lists of each package against the packages its
//   files include: library files against DEPS, test files against DEPS and
//   TEST_DEPS, in both directions. A file is a library file when a .cpp
//   file that is neither a test nor test support (testing_*.cpp) reaches it
//   through includes; every other file is a test file. A library file that
//   includes test support or the handler test harness is a fault too.

#include <filesystem>
#include <string>
#include <vector>

namespace vrn::tests::layers {

// One line per fault, in a stable order; empty when the tree holds.
std::vector<std::string> Check(const std::filesystem::path& root);

}  // namespace vrn::tests::layers
