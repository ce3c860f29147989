/*
 * Checks DecodeBase64 with one table of inputs it must decode and one of inputs it must refuse,
 * where the whole error text is compared and so the reported position too.
 */
#include "store/storeuploads/base64.h"

#include <gtest/gtest.h>

#include "store/storeuploads/storeuploads.h"

namespace vrn::store::storeuploads {
namespace {

TEST(DecodeBase64, DecodesPaddedStandardBase64) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The value with a zero byte is built with its length, as a plain literal would end at that
  // byte.
  for (const auto& [in, want] : std::vector<Case>{
           {"", ""},
           {"YQ==", "a"},
           {"YWI=", "ab"},
           {"YWJj", "abc"},
           {"AP/+", std::string("\x00\xff\xfe", 3)},
           {"YWJj\r\nZGVm", "abcdef"},  // line breaks are skipped
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(DecodeBase64(in), want);
  }
}

TEST(DecodeBase64, RefusesEverythingElse) {
  struct Case {
    std::string in;
    const char* error;
  };
  // A wrong byte is reported at its own position, counted from 0. Input that ends inside a group
  // is reported one past its last byte: five characters leave one over, so the position is 5.
  for (const auto& [in, error] : std::vector<Case>{
           {"YQ", "illegal base64 data at input byte 2"},           // no padding
           {"YWJjZ", "illegal base64 data at input byte 5"},         // cut short
           {"YW Jj", "illegal base64 data at input byte 2"},         // a blank
           {"YW-j", "illegal base64 data at input byte 2"},          // the URL alphabet
           {"Y===", "illegal base64 data at input byte 1"},          // too much padding
           {"YQ==YQ==", "illegal base64 data at input byte 4"},      // data after the padding
           {"=YWJ", "illegal base64 data at input byte 0"},
           {std::string("YW\0j", 4), "illegal base64 data at input byte 2"},
       }) {
    SCOPED_TRACE(in);
    try {
      DecodeBase64(in);
      ADD_FAILURE() << "decoded";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), error);
    }
  }
}

}  // namespace
}  // namespace vrn::store::storeuploads
