#include "platform/allowance/allowance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vrn::platform::allowance {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(CountedAddress, IPv4WholeAndIPv6ByItsNetwork) {
  struct Case {
    std::string remoteAddr, want;
  };
  for (const auto& c : std::vector<Case>{
           {"10.1.2.3:4000", "10.1.2.3"},
           {"10.1.2.3", "10.1.2.3"},
           {"[2001:db8:1:2:3:4:5:6]:443", "2001:db8:1:2::/64"},
           {"[2001:db8:1:2:ffff:ffff:ffff:ffff]:1", "2001:db8:1:2::/64"},  // the same network
           {"[2001:db8:1:3::1]:1", "2001:db8:1:3::/64"},                   // the next one
           {"[2001:DB8:1:2::9]:80", "2001:db8:1:2::/64"},                  // letter case and shortening
           {"[fe80::1%eth0]:80", "fe80::/64"},                             // the zone is no part of it
           {"2001:db8::7", "2001:db8::/64"},                               // without a port
           {"[::1]:9", "::/64"},
           {"[::ffff:192.0.2.7]:80", "192.0.2.7"},  // an IPv4 client of a dual-stack socket
           {"pipe", "pipe"},
           {"", ""},
       }) {
    SCOPED_TRACE(c.remoteAddr);
    EXPECT_EQ(CountedAddress(c.remoteAddr), c.want);
  }
}

TEST(Keyer, KeysDependOnKindTextAndSecret) {
  const Keyer keyer;
  EXPECT_EQ(keyer.Of("address", "10.0.0.1"), keyer.Of("address", "10.0.0.1"));
  EXPECT_NE(keyer.Of("address", "10.0.0.1"), keyer.Of("address", "10.0.0.2"));
  EXPECT_NE(keyer.Of("address", "10.0.0.1"), keyer.Of("name", "10.0.0.1"));
  // The kind and the text cannot be shifted into each other.
  EXPECT_NE(keyer.Of("ab", "c"), keyer.Of("a", "bc"));
  EXPECT_NE(keyer.Of("address", "10.0.0.1"), Keyer().Of("address", "10.0.0.1"));
  EXPECT_NE(keyer.Of("name", std::string(1 << 20, 'x')), keyer.Of("name", std::string((1 << 20) + 1, 'x')));
}

// An allowance of 3 a minute whose clock the test moves.
struct Moved {
  std::chrono::steady_clock::time_point now{};
  Allowance allowance{3, seconds(60), [this] { return now; }};
  Keyer keyer;
  Key key(const std::string& text) const { return keyer.Of("test", text); }
};

TEST(Allowance, AKeyAtItsLimitWaitsUntilItsOldestEventIsAWindowOld) {
  Moved m;
  const Key a = m.key("a");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.allowance.RetryAfter(a), 0) << i;
    m.allowance.Count(a);
    m.now += seconds(10);
  }
  EXPECT_EQ(m.allowance.RetryAfter(a), 30);
  EXPECT_EQ(m.allowance.RetryAfter(m.key("b")), 0);  // others are not held back
  m.now += milliseconds(29500);
  EXPECT_EQ(m.allowance.RetryAfter(a), 1);
  m.now += milliseconds(500);
  EXPECT_EQ(m.allowance.RetryAfter(a), 0);
  m.allowance.Count(a);  // the second and third events and this one: the limit again
  EXPECT_EQ(m.allowance.RetryAfter(a), 10);
}

TEST(Allowance, TakeCountsOnlyWhatItLetsThrough) {
  Moved m;
  const Key a = m.key("a");
  std::vector<int> waits;
  for (int i = 0; i < 5; ++i) {
    waits.push_back(m.allowance.Take(a));
    m.now += seconds(1);
  }
  EXPECT_EQ(waits, (std::vector<int>{0, 0, 0, 57, 56}));
  m.now += seconds(55);  // the first ends: one more, and no refused one took a place
  EXPECT_EQ(m.allowance.Take(a), 0);
  EXPECT_EQ(m.allowance.Take(a), 1);
}

TEST(Allowance, ForgetDropsTheEventsOfOneTag) {
  Moved m;
  const Key a = m.key("a");
  m.allowance.Count(a, m.key("x"));
  m.allowance.Count(a, m.key("y"));
  m.allowance.Count(a, m.key("x"));
  EXPECT_GT(m.allowance.RetryAfter(a), 0);
  m.allowance.Forget(a, m.key("x"));
  EXPECT_EQ(m.allowance.RetryAfter(a), 0);
  m.allowance.Count(a, m.key("z"));
  EXPECT_EQ(m.allowance.RetryAfter(a), 0);  // y and z
  m.allowance.Count(a, m.key("z"));
  EXPECT_GT(m.allowance.RetryAfter(a), 0);
}

// Whatever was counted, the table holds only the keys of the last windows.
TEST(Allowance, KeysEndWithTheirWindow) {
  Moved m;
  for (int i = 0; i < 1000; ++i) m.allowance.Count(m.key("flood " + std::to_string(i)));
  EXPECT_EQ(m.allowance.Size(), 1000u);
  m.now += seconds(30);
  m.allowance.Count(m.key("late"));
  m.now += seconds(31);  // the flood's window ended, the late one's not
  m.allowance.Count(m.key("now"));
  EXPECT_EQ(m.allowance.Size(), 2u);
  m.now += seconds(120);
  m.allowance.Count(m.key("later"));
  EXPECT_EQ(m.allowance.Size(), 1u);
}

}  // namespace
}  // namespace vrn::platform::allowance
