#pragma once
// A PDF document laid out with a cursor, over libharu. Lengths are in
// millimetres, measured from the top left corner of the page; font sizes
// are in points. Text is drawn in the document's encoding (Windows-1252:
// CodePage turns UTF-8 into it) with the core fonts of every PDF reader.
//
//   Document doc;                                   // A4 portrait
//   doc.SetMargins(25, 10, 25);
//   doc.SetFooter([&] { doc.SetY(-15); doc.Cell(0, 10, "Page " + std::to_string(doc.PageNo())); });
//   doc.AddPage();
//   const CodePage cp1252 = doc.CodePage("cp1252");
//   doc.SetFont("Arial", "B", 18);
//   doc.Write(8, cp1252("Prüfprotokoll") + "\n");
//   std::string bytes = doc.Output();               // throws Error with the first failure
//
// A tab in a text stands as a blank: the core fonts have no glyph for it.
//
// Cells, flowing text and images that would reach past the page-break line
// (the bottom margin) start a new page first and keep their horizontal
// position; the footer runs when a page is finished, the last one by Output.
//
// The document remembers the first failure of any operation (a libharu
// error, an unknown font, drawing without a page); every later operation
// then does nothing, and Output throws it. An image that cannot be read is
// no such failure: RegisterImage says why, and the document goes on.
//
// A Document belongs to one thread; any number of them may be built at once.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vrn::platform::pdf {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PageSize {
  double width = 0;
  double height = 0;
};
inline constexpr PageSize A4{210, 297};

enum class Align { Left, Center, Justify };

enum class ImageType { PNG, JPEG, GIF };

// The largest image, in pixels, that RegisterImage decodes.
inline constexpr long long kMaxImagePixels = 25'000'000;

// Translates UTF-8 text into a single-byte code page of the document:
// characters below 0x80 stay as they are, the others that the code page
// holds become their byte, and every other character, and every byte that
// is not part of valid UTF-8, becomes ".".
class CodePage {
 public:
  std::string operator()(std::string_view utf8) const;

 private:
  friend class Document;
  explicit CodePage(std::shared_ptr<const std::array<char32_t, 256>> table) : table_(std::move(table)) {}
  std::shared_ptr<const std::array<char32_t, 256>> table_;  // the character of each byte; 0 for none
};

class Document {
 public:
  // A document of portrait pages of the size, with margins of 10 mm
  // (28.35 points) on every side, a cell margin of a tenth of that and the
  // page-break line twice that above the bottom edge; no page yet.
  explicit Document(PageSize page = A4);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void SetMargins(double left, double top, double right);
  // With on false, nothing starts a new page by itself.
  void SetAutoPageBreak(bool on, double bottomMargin);
  // The room between a cell's edge and its text.
  void SetCellMargin(double margin);
  double LeftMargin() const;
  double PageBreakLine() const;  // the bottom margin's distance from the top edge
  PageSize Page() const;

  // Runs when a page is finished; it may draw on that page (nothing it
  // draws starts a new page). The font it sets is undone afterwards.
  void SetFooter(std::function<void()> footer);
  // Finishes the current page, if any, and starts a new one with the
  // cursor at the left and top margins.
  void AddPage();
  int PageNo() const;  // the current page's number, from 1; 0 before the first

  // The translator into the encoding the document's text is drawn in. Only
  // "cp1252" (Windows-1252) is known; another name is a failure of the
  // document.
  pdf::CodePage CodePage(std::string_view name);

  // One of the core fonts: "Helvetica" (also as "Arial"), "Times" or
  // "Courier", the style "", "B", "I" or "BI", the size in points.
  void SetFont(std::string_view family, std::string_view style, double size);
  double FontSize() const;                         // in millimetres
  double StringWidth(std::string_view text) const;  // in the current font

  double GetX() const;
  double GetY() const;
  // A negative x counts from the right edge, a negative y from the bottom
  // edge. SetY leaves x as it is.
  void SetX(double x);
  void SetY(double y);
  // To the left margin, h further down.
  void Ln(double h);

  // A box w wide (0: up to the right margin) and h high at the cursor,
  // holding the text on one line, left-aligned after the cell margin or
  // centred; with a link, clicking the box opens the address. Afterwards
  // the cursor stands to the right of the box.
  void Cell(double w, double h, std::string_view text, Align align = Align::Left, std::string_view link = {});
  // The text in lines of h that fit w (0: up to the right margin) less the
  // cell margins on both sides, at the cursor's x. Justified lines are
  // stretched to the full width, except the last line of each paragraph and
  // a line that ends inside a word too long for a line. One newline at the
  // end of the text is ignored. Afterwards the cursor stands at the left
  // margin below the block.
  void MultiCell(double w, double h, std::string_view text, Align align = Align::Left);
  // The text from the cursor on, in lines of h that end at the right margin
  // and start again at the left one, as does each newline. Afterwards the
  // cursor stands right after the text.
  void Write(double h, std::string_view text);
  // The lines MultiCell would make of the text in a cell w wide.
  std::vector<std::string> SplitLines(std::string_view text, double w) const;

  // Decodes the image and keeps it under the name, for Image; a name kept
  // already is kept as it is. Returns why the bytes cannot be used (not of
  // the type, broken, more than kMaxImagePixels pixels); the document itself
  // goes on either way.
  std::optional<std::string> RegisterImage(const std::string& name, ImageType type, std::string_view bytes);
  bool HasImage(const std::string& name) const;
  // Draws the kept image at the cursor, w wide and h high (0: in proportion
  // to w), in the flow of the text: it moves to a new page first when it
  // would reach past the page-break line, and the cursor goes below it. An
  // image taller than a page's room is made smaller to fit it.
  void Image(const std::string& name, double w, double h = 0);

  // The first failure, if any.
  const std::optional<std::string>& Err() const;
  // Finishes the last page and gives the document's bytes; throws Error
  // with the first failure instead.
  std::string Output();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace vrn::platform::pdf
