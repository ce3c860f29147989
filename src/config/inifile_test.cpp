#include "config/inifile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrn::config {
namespace {

TEST(ChooseIniPath, FindsConfigPathWhereverItStandsAmongTheOptions) {
  const std::string def(defaultPath);
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {{}, def},
           {{"--port=8081"}, def},
           {{"--config-path=/a.ini"}, "/a.ini"},
           {{"-config-path", "/a.ini", "-port=1"}, "/a.ini"},
           {{"--port=8081", "--config-path=/a.ini"}, "/a.ini"},
           {{"-debug", "-config-path", "/a.ini"}, "/a.ini"},
           {{"-basepath", "/b", "-host", "h", "--config-path=/a.ini"}, "/a.ini"},
           {{"-config-path=/a.ini", "-config-path=/b.ini"}, "/b.ini"},
           // The full parse takes "-config-path" as the host, so must this one.
           {{"-host", "-config-path", "/a.ini"}, def},
           // The options end before config-path.
           {{"-debug", "false", "--config-path=/a.ini"}, def},
           {{"--", "--config-path=/a.ini"}, def},
           {{"-", "--config-path=/a.ini"}, def},
           // A failure ends the options; what came before it counts.
           {{"-nope", "--config-path=/a.ini"}, def},
           {{"--config-path=/a.ini", "--port=abc"}, "/a.ini"},
           {{"-h", "--config-path=/a.ini"}, def},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(chooseIniPath(c.args), c.want);
  }
}

}  // namespace
}  // namespace vrn::config
