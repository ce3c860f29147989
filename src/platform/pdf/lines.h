#pragma once
// Breaking text into lines that fit a width, for the cells of a document.
// The text is in the document's single-byte encoding; a measure gives the
// width of each byte in the current font.
//
// A line ends at a newline (the end of its paragraph), else at the last
// blank or after the last hyphen that still lets it fit; a word longer than
// a whole line is cut where the width runs out. The blank at which a line
// ends is dropped, and so are blanks that would begin the line after it.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::platform::pdf {

// The width of each byte value, in the unit of the widths to fit.
using Widths = std::array<double, 256>;

struct Line {
  std::string text;
  // The line ends its paragraph (a newline or the end of the text): it is
  // never stretched to the full width.
  bool endsParagraph = false;
  // The line ends inside a word that did not fit any line: not stretched either.
  bool cutWord = false;
};

// The width of the text.
double TextWidth(std::string_view text, const Widths& widths);

// The lines of the text, the first of them at most firstWidth wide and all
// others at most width. When deferFirst is set, the first line already
// holds other text: a word that does not fit the rest of it starts the next
// line instead, and the first line stays empty.
std::vector<Line> BreakLines(std::string_view text, double firstWidth, double width, const Widths& widths,
                             bool deferFirst = false);

// The blanks of a line that a justified line stretches.
int CountBlanks(std::string_view line);

}  // namespace vrn::platform::pdf
