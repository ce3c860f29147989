/*
 * Checks Document and CodePage in two ways: by the cursor, page number and error that a document
 * reports, and by the text or word positions that pdftotext reads back from its finished bytes.
 * Each test builds its own documents, because a document keeps its first failure and does nothing
 * after it. The tests that read a PDF back go through textOf or lineEnds, which write it to a
 * temporary directory and run pdftotext on it, so they fail where that tool is not installed.
 * Where a test sets no margins, the expected positions start from the default of 28.35 points,
 * which is 10.00125 mm.
 */
#include "platform/pdf/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/test_images.h"
#include "platform/testutil/testutil.h"

namespace vrn::platform::pdf {
namespace {

// The smallest baseline JPEG header that names a frame of the size.
std::string jpegHeader(unsigned width, unsigned height) {
  std::string j = "\xFF\xD8\xFF\xE0";
  // The length is given because the segment holds zero bytes, and a plain literal would end at the
  // first of them. Its first two bytes say 16, the segment's size with those two included, so that
  // a reader skipping by it lands on the frame marker.
  j += std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16);
  j += "\xFF\xC0";
  // The segment length is 0x11, or 17: these 3 bytes, 4 for height and width, and 10 for the
  // components. The 8 is the bits per sample.
  j += std::string("\x00\x11\x08", 3);
  // A frame header names the height before the width, each with its high byte first: 10000 is
  // 0x2710 and goes in as 0x27, 0x10.
  j += static_cast<char>(height >> 8);
  j += static_cast<char>(height & 0xFF);
  j += static_cast<char>(width >> 8);
  j += static_cast<char>(width & 0xFF);
  j += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  return j;
}

// The text of the document as pdftotext reads it, with the layout kept.
std::string textOf(const std::string& pdf) {
  const testutil::TempDir temp;
  const std::filesystem::path& dir = temp.Path();
  const std::filesystem::path file = temp.Write("doc.pdf", pdf);
  const std::string command = "pdftotext -layout " + file.string() + " " + (dir / "doc.txt").string();
  // A failed expectation does not stop the function: without the tool there is no output to open,
  // and the result is an empty string.
  EXPECT_EQ(std::system(command.c_str()), 0) << "pdftotext (poppler-utils) is needed";
  std::ifstream in(dir / "doc.txt");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sixty cells of 10 mm fill three pages with 26, 26 and 8 lines, so the footer has to run three
// times, the last time from Output.
TEST(Document, BreaksPagesBeforeTheFooterAndNumbersEveryPage) {
  Document doc;
  doc.SetMargins(25, 10, 25);
  doc.SetAutoPageBreak(true, 20);
  std::vector<int> footers;
  std::vector<double> lowest;  // the lowest box bottom of each page
  doc.SetFooter([&] {
    footers.push_back(doc.PageNo());
    // This puts the footer at 282 mm, below the page-break line at 277, so its cell would start
    // another page if breaks were not held off while a footer runs.
    doc.SetY(-15);
    doc.SetFont("Arial", "I", 8);
    doc.Cell(0, 10, "Page " + std::to_string(doc.PageNo()), Align::Center);
  });
  doc.AddPage();
  doc.SetFont("Arial", "", 10);
  lowest.push_back(0);
  int page = 1;
  for (int i = 0; i < 60; ++i) {
    doc.Cell(0, 10, "Line " + std::to_string(i));
    // Cell itself starts the new page when its box does not fit, so the change shows only after
    // the call.
    if (doc.PageNo() != page) {
      page = doc.PageNo();
      lowest.push_back(0);
    }
    // Cell moves the cursor sideways only, so y is still the top of the box and its bottom lies 10
    // mm further down.
    lowest.back() = std::max(lowest.back(), doc.GetY() + 10);
    doc.Ln(10);
  }
  const std::string text = textOf(doc.Output());
  // 297 - 20 leaves 267 mm below the top margin: 26 lines a page.
  EXPECT_EQ(footers, (std::vector<int>{1, 2, 3}));
  for (double bottom : lowest) EXPECT_LE(bottom, 297 - 20);
  // Counting from 0, this is the 26th line, the last one on the first page.
  EXPECT_NE(text.find("Line 25"), std::string::npos);
  for (const std::string want : {"Page 1", "Page 2", "Page 3"}) EXPECT_NE(text.find(want), std::string::npos) << want;
  EXPECT_EQ(text.find("Page 4"), std::string::npos);
  // The footer's font is undone: the lines after a page break keep theirs.
  EXPECT_EQ(doc.FontSize(), 10 / (72.0 / 25.4));
}

// Where each line of the document ends, as pdftotext places its words: the
// right edge of the line's last word, in millimetres from the left edge,
// line by line from the top.
std::vector<double> lineEnds(const std::string& pdf) {
  const testutil::TempDir temp;
  const std::filesystem::path file = temp.Write("doc.pdf", pdf);
  const std::string command = "pdftotext -bbox " + file.string() + " " + (temp.Path() / "doc.html").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << "pdftotext (poppler-utils) is needed";
  std::ifstream in(temp.Path() / "doc.html");
  const std::string html(std::istreambuf_iterator<char>(in), {});
  // Captures the top and the right edge of each word, both in points; only the right edge is
  // turned into millimetres below.
  const std::regex word(R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="([\d.]+)")re");
  std::vector<std::pair<double, double>> ends;  // top, end
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
    const double top = std::stod((*it)[1]);
    const double end = std::stod((*it)[2]) * 25.4 / 72;
    // Words whose tops differ by at most one point share a line. Each word is compared with the
    // latest line only, so this relies on the tool listing the words line by line.
    if (ends.empty() || std::abs(ends.back().first - top) > 1) {
      ends.emplace_back(top, end);
    } else {
      ends.back().second = std::max(ends.back().second, end);
    }
  }
  std::vector<double> out;
  for (const auto& [top, end] : ends) out.push_back(end);
  return out;
}

// Each text goes into a 60 mm cell, and the measured end of each line is compared with the text
// edge at 118.999875 mm. A line expected to reach it must end within 0.1 mm of it; the others must
// stop shorter than that.
TEST(Document, JustifiesMultiCellLinesExceptEachParagraphsLast) {
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda my ny xi omikron";
  // A cell from 60 to 120 mm; its text ends 1.000125 mm (the cell margin) before the right edge.
  const double textEnd = 120 - 1.000125;
  struct Case {
    std::string name;
    std::string text;
    Align align;
    std::vector<bool> reaches;  // each line ends at the cell's right edge
  };
  for (const auto& [name, text, align, reaches] : std::vector<Case>{
           {"justified: all but the paragraph's last line", words, Align::Justify, {true, true, false}},
           {"justified: each paragraph ends short", words + "\nshort line\n", Align::Justify,
            {true, true, false, false}},
           {"justified at a hyphen", "well-known and often-quoted words-in-a-row", Align::Justify, {true, false}},
           {"a word cut for its length stays as it is", "Donaudampfschifffahrtsgesellschaftskapitaensmuetzen",
            Align::Justify, {false, false}},
           {"left-aligned lines are not stretched", words, Align::Left, {false, false, false}},
       }) {
    SCOPED_TRACE(name);
    Document doc;
    doc.AddPage();
    doc.SetFont("Helvetica", "", 10);
    doc.SetX(60);
    doc.MultiCell(60, 5, text, align);
    // The block began at x = 60, but the cursor returns to the page's left margin. Three lines of
    // 5 mm take y from 10.00125 to 25.00125.
    EXPECT_EQ(doc.GetX(), doc.LeftMargin());
    // One trailing newline of the text makes no line of its own.
    EXPECT_NEAR(doc.GetY(), 10.00125 + 5.0 * static_cast<double>(reaches.size()), 1e-9);
    const std::string pdf = doc.Output();
    const std::vector<double> ends = lineEnds(pdf);
    // Stops the test here on a different number of lines, since the loop uses one index for both
    // vectors.
    ASSERT_EQ(ends.size(), reaches.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
      EXPECT_LE(ends[i], textEnd + 0.1) << "line " << i + 1;
      EXPECT_EQ(std::abs(ends[i] - textEnd) < 0.1, reaches[i]) << "line " << i + 1 << " ends at " << ends[i];
    }
  }
}

TEST(Document, WriteFlowsFromTheCursorAndWrapsAtTheMargins) {
  Document doc;
  doc.SetMargins(20, 10, 20);
  doc.AddPage();
  doc.SetFont("Arial", "B", 10);
  doc.Write(5, "Label: ");
  const double after = doc.GetX();
  EXPECT_NEAR(after, 20 + doc.StringWidth("Label: "), 1e-9);
  // The newline brings x back to the left margin at 20 and moves y one line height down, from 10
  // to 15.
  doc.Write(5, "more\n");
  EXPECT_EQ(doc.GetX(), 20);
  EXPECT_EQ(doc.GetY(), 15);
  // The margins leave 210 - 20 - 20 = 170 mm, too little for forty words on one line.
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "word" + std::to_string(i) + " ";
  doc.Write(5, longText);
  EXPECT_GT(doc.GetY(), 15);  // wrapped onto further lines
  EXPECT_NO_THROW(doc.Output());
}

TEST(Document, RegistersReadableImagesAndSaysWhyOthersCannotBeUsed) {
  Document doc;
  doc.AddPage();
  doc.SetFont("Arial", "", 10);
  struct Case {
    std::string name;
    ImageType type;
    std::string bytes;
    bool usable;
  };
  // Half of the bytes still open with the PNG signature but stop before the image is complete.
  std::string truncated = testimages::PNG(40, 30, false);
  truncated.resize(truncated.size() / 2);
  // The cases share one document, so each needs a name of its own: a name already kept is left as
  // it is. The oversized JPEG claims 10000 by 10000, or 100 million pixels against a limit of 25
  // million, and consists of headers alone.
  for (const auto& [name, type, bytes, usable] : std::vector<Case>{
           {"png", ImageType::PNG, testimages::PNG(40, 30, false), true},
           {"png with alpha", ImageType::PNG, testimages::PNG(4, 4, true), true},
           {"truncated png", ImageType::PNG, truncated, false},
           {"png as gif", ImageType::GIF, testimages::PNG(4, 4, false), false},
           {"gif", ImageType::GIF, testimages::GIF(10, 20, false), true},
           {"interlaced gif", ImageType::GIF, testimages::GIF(10, 20, true), true},
           {"empty", ImageType::JPEG, "", false},
           {"garbage jpeg", ImageType::JPEG, "\xFF\xD8\xFF\xC0 not a jpeg at all", false},
           {"jpeg of too many pixels", ImageType::JPEG, jpegHeader(10000, 10000), false},
           {"text", ImageType::PNG, "hello", false},
       }) {
    SCOPED_TRACE(name);
    const std::optional<std::string> why = doc.RegisterImage(name, type, bytes);
    EXPECT_EQ(!why, usable) << why.value_or("");
    EXPECT_EQ(doc.HasImage(name), usable);
  }
  // None of the rejected images may count as a failure of the document, or the drawing below would
  // do nothing.
  EXPECT_FALSE(doc.Err());
  // Without a height the image keeps its proportions: 50 * 30 / 40 = 37.5 mm, which takes y from
  // 10.00125 to 47.50125.
  doc.Image("png", 50);
  EXPECT_NEAR(doc.GetY(), 10.00125 + 50.0 * 30 / 40, 1e-9);
  doc.Image("gif", 50);
  EXPECT_FALSE(doc.Err());
  EXPECT_NO_THROW(doc.Output());
}

TEST(Document, AnImageThatDoesNotFitMovesToANewPageAndKeepsItsX) {
  Document doc;
  doc.AddPage();
  doc.SetFont("Arial", "", 10);
  // RegisterImage returns a reason only when it refuses the bytes, so an empty result means the
  // image is kept.
  ASSERT_FALSE(doc.RegisterImage("tall", ImageType::GIF, testimages::GIF(10, 20, false)));
  doc.SetY(200);
  doc.SetX(70);
  doc.Image("tall", 50);  // 100 mm high: past the line at 297 - 20
  EXPECT_EQ(doc.PageNo(), 2);
  EXPECT_EQ(doc.GetX(), 70);
  EXPECT_NEAR(doc.GetY(), 10.00125 + 100, 1e-9);  // the default top margin: 28.35 points
  // Taller than a whole page's room: made smaller to fit it.
  ASSERT_FALSE(doc.RegisterImage("very tall", ImageType::GIF, testimages::GIF(2, 100, false)));
  // At 50 mm wide, 2 by 100 pixels would stand 2500 mm high. Even shrunk to a page's room it does
  // not fit below the first image, hence page 3, where it ends exactly at the page-break line.
  doc.Image("very tall", 50);
  EXPECT_EQ(doc.PageNo(), 3);
  EXPECT_NEAR(doc.GetY(), doc.PageBreakLine(), 1e-9);
}

TEST(Document, KeepsTheFirstFailureAndThrowsItFromOutput) {
  Document doc;
  doc.AddPage();
  doc.SetFont("Wingdings", "", 10);
  // The second bad font must not replace the first failure, and the cell after it must do nothing.
  doc.SetFont("Arial", "X", 10);
  doc.Cell(0, 5, "nothing");
  ASSERT_TRUE(doc.Err());
  EXPECT_EQ(*doc.Err(), "unknown font \"Wingdings\" in style \"\"");
  EXPECT_THROW(doc.Output(), Error);

  Document unregistered;
  unregistered.AddPage();
  unregistered.SetFont("Arial", "", 10);
  // Unlike registering unreadable bytes, drawing a name that is not kept is a failure of the
  // document.
  unregistered.Image("missing", 50);
  EXPECT_EQ(unregistered.Err().value_or(""), "no image \"missing\" is registered");
}

TEST(CodePage, TranslatesUTF8IntoWindows1252) {
  Document doc;
  const CodePage cp = doc.CodePage("cp1252");
  struct Case {
    std::string in, want;
  };
  // Some literals are split because a hex escape takes in all hex digits that follow, and the
  // letters e and b are such digits. The two Chinese characters are valid UTF-8 and give one mark
  // each, while broken sequences give one for each byte.
  for (const auto& [in, want] : std::vector<Case>{
           {"plain ASCII\n\t~", "plain ASCII\n\t~"},
           {"Grüße aus Köln", "Gr\xFC\xDF" "e aus K\xF6ln"},
           {"€ ‚ „ … ‰ Š Œ Ž ‘ ’ “ ” • – — ™ š œ ž Ÿ",
            "\x80 \x82 \x84 \x85 \x89 \x8A \x8C \x8E \x91 \x92 \x93 \x94 \x95 \x96 \x97 \x99 \x9A \x9C \x9E \x9F"},
           {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},
           {"中文", ".."},
           {"\xE2\x82", ".."},                // a truncated sequence: one mark per byte
           {"\xED\xA0\x80", "..."},           // a surrogate
           {"a\xFF" "b", "a.b"},
       }) {
    SCOPED_TRACE(in);
    EXPECT_EQ(cp(in), want);
  }
  Document other;
  other.CodePage("latin9");
  EXPECT_EQ(other.Err().value_or(""), "unknown code page \"latin9\"");
}

// The core fonts have no glyph for a tab: it prints as a blank wherever
// text goes, so that the words beside it stay apart.
TEST(Document, PrintsATabAsABlank) {
  Document doc;
  doc.AddPage();
  doc.SetFont("Arial", "", 10);
  doc.Write(5, "write\tflows\n");
  doc.MultiCell(0, 5, "multi\tcell");
  doc.Cell(0, 5, "one\tcell");
  doc.Ln(5);
  // SplitLines only returns its lines, so they are written out here to be read back with the
  // others.
  for (const std::string& line : doc.SplitLines("split\tlines", 100)) doc.Write(5, line + "\n");
  // Measuring has to treat the tab as drawing does, or lines would be broken at the wrong width.
  EXPECT_EQ(doc.StringWidth("a\tb"), doc.StringWidth("a b"));
  const std::string text = textOf(doc.Output());
  for (const char* shown : {"write flows", "multi cell", "one cell", "split lines"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
  }
}

TEST(CodePage, PrintsTheTranslatedTextWithTheCoreFonts) {
  Document doc;
  doc.AddPage();
  const CodePage cp = doc.CodePage("cp1252");
  doc.SetFont("Arial", "B", 12);
  doc.Write(6, cp("Prüfprotokoll – Größe € „Zitat“ Œuvre ™ 中\n"));
  const std::string text = textOf(doc.Output());
  // The text comes back intact only if the encoding it is drawn in gives each byte the character
  // that CodePage took it for. The final dot stands for the Chinese character, which Windows-1252
  // lacks.
  EXPECT_NE(text.find("Prüfprotokoll – Größe € „Zitat“ Œuvre ™ ."), std::string::npos) << text;
}

}  // namespace
}  // namespace vrn::platform::pdf
