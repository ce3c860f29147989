/*
 * Compares the full header text for plain, non-ASCII, quoted, control-byte and empty file names.
 */
#include "platform/http/disposition.h"

#include <gtest/gtest.h>

#include <string>

namespace vrn::platform::http {
namespace {

TEST(AttachmentDisposition, QuotesTheNameAndCarriesItWholeInTheExtendedForm) {
  struct Case {
    std::string name, want;
  };
  // The euro sign shows how the forms differ: its three bytes become one "_" in the fallback but
  // %E2%82%AC in the extended form. Dropping CR and LF leaves "Set-Cookie" as mere text within the
  // name.
  for (const auto& [name, want] : std::vector<Case>{
           {"Web Shop-Login-2-7.pdf", "attachment; filename=\"Web Shop-Login-2-7.pdf\"; "
                                      "filename*=UTF-8''Web%20Shop-Login-2-7.pdf"},
           {"Prüfung €.pdf", "attachment; filename=\"Pr_fung _.pdf\"; filename*=UTF-8''Pr%C3%BCfung%20%E2%82%AC.pdf"},
           {"a\"b\\c;d.pdf", "attachment; filename=\"a_b_c;d.pdf\"; filename*=UTF-8''a%22b%5Cc%3Bd.pdf"},
           {"bad\r\nSet-Cookie: x=1\t\x7F.pdf",
            "attachment; filename=\"badSet-Cookie: x=1.pdf\"; filename*=UTF-8''badSet-Cookie%3A%20x%3D1.pdf"},
           {"", "attachment; filename=\"\"; filename*=UTF-8''"},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AttachmentDisposition(name), want);
  }
}

}  // namespace
}  // namespace vrn::platform::http
