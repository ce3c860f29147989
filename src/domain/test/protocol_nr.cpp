#include "domain/test/protocol_nr.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vrn::domain::test {
namespace {

// The last number handed out per test in this process. The lock is held
// through the lister's read, so numbers are handed out one at a time.
std::mutex usedIDsMux;
std::map<id::TestID, int> usedIDs;

}  // namespace

int GetProtocolNr(const ProtocolLister& lister, const id::TestVersionID& tv) {
  const std::lock_guard<std::mutex> lock(usedIDsMux);
  const id::TestID& test = tv;
  const auto used = usedIDs.find(test);
  if (used != usedIDs.end() && used->second > 0) return ++used->second;
  int highest = 0;
  for (const id::ProtocolID& p : lister.GetTestVersionProtocols(tv)) highest = std::max(highest, p.Protocol);
  usedIDs[test] = highest + 1;
  return highest + 1;
}

void ForgetProtocolNrs() {
  const std::lock_guard<std::mutex> lock(usedIDsMux);
  usedIDs.clear();
}

}  // namespace vrn::domain::test
