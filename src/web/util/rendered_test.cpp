/*
 * These tests drive RenderedTexts through Get and tell what it kept by which texts are rendered a
 * second time. The Counted helper records the texts passed to the rendering, in order, and
 * KeptBytes shows the size of what is held. The bounds are small enough to work out by hand when a
 * text is dropped or refused. The last test runs several threads on one object and compares each
 * answer with the text that was asked for.
 */
#include "web/util/rendered.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vrn::web::util {
namespace {

// A rendering that counts its calls per text.
struct Counted {
  std::vector<std::string> rendered;
  RenderedTexts::Render render() {
    // The function holds a pointer to this Counted, so the Counted must outlive the RenderedTexts
    // and stay where it is. The vector has no lock: use it from one thread only.
    return [this](std::string_view text) {
      rendered.emplace_back(text);
      return "<p>" + std::string(text) + "</p>";
    };
  }
};

TEST(RenderedTexts, ATextIsRenderedOnceWhileItIsKept) {
  Counted c;
  RenderedTexts texts(c.render(), 1000);
  for (const char* text : {"a", "b", "a", "a", "b", ""}) EXPECT_EQ(texts.Get(text), "<p>" + std::string(text) + "</p>");
  EXPECT_EQ(c.rendered, (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(texts.KeptBytes(), 1 + 8 + 1 + 8 + 0 + 7u);
}

// Texts whose hashes agree are told apart by their content.
TEST(RenderedTexts, TextsOfTheSameHashKeepTheirOwnRendering) {
  Counted c;
  RenderedTexts texts(c.render(), 1000, [](std::string_view) { return std::size_t{7}; });
  // There is room for one entry per hash: "two" replaces "one", the second "two" is a hit, "one"
  // is rendered again in its place, and the last "one" is a hit.
  for (const char* text : {"one", "two", "two", "one", "one"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(texts.Get(text), "<p>" + std::string(text) + "</p>");
  }
  EXPECT_EQ(c.rendered, (std::vector<std::string>{"one", "two", "one"}));
}

// Each text with its HTML takes 2 * 5 + 7 = 17 bytes: four fit into 70.
TEST(RenderedTexts, TheTextsAskedForLeastLatelyGoFirst) {
  Counted c;
  RenderedTexts texts(c.render(), 70);
  // An entry of 17 bytes just passes the limit of 70 / 4 = 17. The first four take 68 bytes, the
  // second "aaaaa" moves to the front, and "eeeee" would make 85, so "bbbbb" at the back goes.
  for (const char* text : {"aaaaa", "bbbbb", "ccccc", "ddddd", "aaaaa", "eeeee"}) texts.Get(text);
  EXPECT_LE(texts.KeptBytes(), 70u);
  c.rendered.clear();
  // "bbbbb" has to come last: rendering it drops another entry, which would then be rendered again
  // too.
  for (const char* text : {"aaaaa", "ccccc", "ddddd", "eeeee", "bbbbb"}) texts.Get(text);
  // b was asked for least lately when e came: only b is rendered again.
  EXPECT_EQ(c.rendered, (std::vector<std::string>{"bbbbb"}));
}

TEST(RenderedTexts, ATextTooLargeForTheBoundIsNotKept) {
  Counted c;
  RenderedTexts texts(c.render(), 100);
  const std::string big(20, 'x');  // 20 + 27 bytes: more than a quarter of 100
  EXPECT_EQ(texts.Get(big), "<p>" + big + "</p>");
  EXPECT_EQ(texts.Get(big), "<p>" + big + "</p>");
  EXPECT_EQ(c.rendered.size(), 2u);
  EXPECT_EQ(texts.KeptBytes(), 0u);
}

TEST(RenderedTexts, ManyThreadsGetTheirOwnTextsRendering) {
  std::atomic<int> renders{0};
  RenderedTexts texts(
      [&](std::string_view text) {
        ++renders;
        return "<p>" + std::string(text) + "</p>";
      },
      200);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // As 7 and 13 share no factor, each thread cycles through all 13 texts. With their HTML
        // they take 10 * 19 + 3 * 21 = 253 bytes, above the bound of 200, so entries are dropped
        // while other threads read.
        const std::string text = "text " + std::to_string((i * 7 + t) % 13);
        if (texts.Get(text) != "<p>" + text + "</p>") ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(texts.KeptBytes(), 200u);
}

}  // namespace
}  // namespace vrn::web::util
