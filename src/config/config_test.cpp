/*
 * Checks that InitDefaults derives the base path and data folder from the directory the test runs
 * in, and sets the fixed defaults.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vrn::config {
namespace {

TEST(InitDefaults, TakesTheWorkingDirectory) {
  const std::string wd = std::filesystem::current_path().string();
  InitDefaults();
  EXPECT_EQ(configuration.BasePath, wd);
  EXPECT_EQ(configuration.Port, 8080);
  EXPECT_EQ(configuration.Host, "");
  EXPECT_EQ(configuration.DataDir, wd + "/data");
  EXPECT_FALSE(configuration.Debug);
  EXPECT_EQ(basePath, wd);
}

}  // namespace
}  // namespace vrn::config
