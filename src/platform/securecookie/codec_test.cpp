#include "platform/securecookie/codec.h"

#include <gtest/gtest.h>

namespace vrn::platform::securecookie {
namespace {

TEST(Codec, DecodesOnlyWhatEncodeCanWrite) {
  const std::string ab = EncodeValues({{"a", "1"}, {"b", ""}});
  ASSERT_EQ(ab, std::string("\0\0\0\1a\0\0\0\1"
                            "1\0\0\0\1b\0\0\0\0",
                            19));
  EXPECT_EQ(DecodeValues(ab), (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}}));
  EXPECT_EQ(DecodeValues(""), (std::map<std::string, std::string>{}));

  const std::string a = EncodeValues({{"a", "1"}});
  const std::string b = EncodeValues({{"b", "2"}});
  for (const auto& bad : std::vector<std::string>{
           ab.substr(0, ab.size() - 1),   // cut inside a length
           ab.substr(0, 5),               // a key without its value
           a.substr(0, a.size() - 1),     // a value shorter than its length
           std::string("\xff\0\0\0", 4),  // a length past the end
           b + a,                         // keys out of order
           a + a,                         // a key twice
       }) {
    EXPECT_FALSE(DecodeValues(bad)) << HexEncode(bad);
  }
}

TEST(Codec, HexRoundTripAndRefusals) {
  const std::string bytes("\0\x01\x7f\x80\xff", 5);
  EXPECT_EQ(HexEncode(bytes), "00017f80ff");
  EXPECT_EQ(HexDecode("00017f80ff"), bytes);
  for (const char* bad : {"0", "0g", "AB", " 00"}) EXPECT_FALSE(HexDecode(bad)) << bad;
}

}  // namespace
}  // namespace vrn::platform::securecookie
