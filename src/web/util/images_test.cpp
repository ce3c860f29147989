/*
 * Runs the image search over a table of texts and compares the whole list of targets, order
 * included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/util/images.h"

namespace vrn::web::util {
namespace {

TEST(GetImagesFromMarkdown, FindsTargetsInTextOrder) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  // In "![![a](b)](c)" the search starts at the outer "![" and takes the first "](", which gives
  // "b"; after that ")" no "![" is left, so "c" is not found.
  for (const auto& [in, want] : std::vector<Case>{
           {"![a](one.png) text ![b](two.png \"Title\")", {"one.png", "two.png \"Title\""}},
           {"![a\nb](x.png)", {}},
           {"![a](x.png\n)", {}},
           {"![a](b) ![c](d)", {"b", "d"}},
           {"![](empty)![x]()", {"empty", ""}},
           {"![a](b(c)d)", {"b(c"}},
           {"![a] (b) ![c](d)", {"d"}},
           {"![![a](b)](c)", {"b"}},
           {"no images [a](b)", {}},
           {"![a](x\n![b](c)", {"c"}},
           {"![ ![ ![a](b ![c\n![d](e) ![f](g)", {"e", "g"}},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(GetImagesFromMarkdown(in), want);
  }
}

}  // namespace
}  // namespace vrn::web::util
