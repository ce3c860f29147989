#include "platform/pdf/document.h"

#include <fmt/format.h>
#include <hpdf.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/pdf/images.h"
#include "platform/pdf/lines.h"
#include "platform/text/text.h"

namespace vrn::platform::pdf {

namespace {

constexpr double kPointsPerMM = 72.0 / 25.4;
// The default margin: 28.35 points.
constexpr double kDefaultMargin = 28.35 / kPointsPerMM;
constexpr std::string_view kEncoding = "WinAnsiEncoding";

// The text with each tab as a blank. The core fonts have no glyph for a tab,
// which would stand as nothing and run the words on either side together
// (pasted tab-separated output); as a blank it keeps the gap a reader sees,
// and lines may break there. buffer holds the copy when one is needed.
std::string_view blanked(std::string_view text, std::string& buffer) {
  if (text.find('\t') == std::string_view::npos) return text;
  buffer.assign(text);
  std::replace(buffer.begin(), buffer.end(), '\t', ' ');
  return buffer;
}

// The base name of a core font, or none.
std::optional<std::string> coreFontName(std::string_view family, std::string_view style) {
  std::string f(family);
  std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool bold = style.find('B') != std::string_view::npos;
  const bool italic = style.find('I') != std::string_view::npos;
  if (style.find_first_not_of("BI") != std::string_view::npos) return std::nullopt;
  if (f == "arial" || f == "helvetica") {
    return std::string("Helvetica") + (bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "");
  }
  if (f == "courier") {
    return std::string("Courier") + (bold && italic ? "-BoldOblique" : bold ? "-Bold" : italic ? "-Oblique" : "");
  }
  if (f == "times") {
    return std::string("Times-") + (bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Roman");
  }
  return std::nullopt;
}

// libharu stops a text at its first NUL byte.
std::string withoutNul(std::string_view text) {
  std::string out(text);
  std::erase(out, '\0');
  return out;
}

}  // namespace

std::string CodePage::operator()(std::string_view utf8) const {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto [rune, width] = text::DecodeRune(utf8, i);
    const bool invalid = rune == U'\uFFFD' && width == 1;
    i += width;
    if (!invalid && rune < 0x80) {
      out += static_cast<char>(rune);
      continue;
    }
    const auto found = invalid ? table_->end() : std::find(table_->begin() + 0x80, table_->end(), rune);
    out += found == table_->end() ? '.' : static_cast<char>(found - table_->begin());
  }
  return out;
}

struct Document::State {
  HPDF_Doc pdf = nullptr;
  std::optional<std::string> err;

  PageSize size;
  double left = kDefaultMargin, top = kDefaultMargin, right = kDefaultMargin;
  double cellMargin = kDefaultMargin / 10;
  bool autoBreak = true;
  double bottom = 2 * kDefaultMargin;

  HPDF_Page page = nullptr;
  int pageNo = 0;
  double x = 0, y = 0;
  std::function<void()> footer;
  bool inFooter = false;

  // The current font: its base name, size in points, and byte widths in
  // millimetres at that size.
  HPDF_Font font = nullptr;
  std::string fontName;
  double fontSize = 0;
  Widths widths{};
  std::map<std::string, Widths, std::less<>> unitWidths;  // per font, in thousandths of the size

  std::map<std::string, HPDF_Image, std::less<>> images;
  bool finished = false;  // Output ran

  bool failed() const { return err.has_value(); }

  static void onError(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
    static_cast<State*>(user)->fail(fmt::format("PDF writer error 0x{:04X} (detail {})", error, detail));
  }

  void useFont(const std::string& name, double size) {
    HPDF_Font found = HPDF_GetFont(pdf, name.c_str(), kEncoding.data());
    if (!found) return;
    auto [unit, added] = unitWidths.try_emplace(name);
    if (added) {
      for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<HPDF_BYTE>(b);
        unit->second[b] = HPDF_Font_TextWidth(found, &byte, 1).width;
      }
    }
    font = found;
    fontName = name;
    fontSize = size;
    for (std::size_t b = 0; b < 256; ++b) widths[b] = unit->second[b] * size / 1000 / kPointsPerMM;
  }

  // Runs the footer on the current page and puts the font back.
  void finishPage() {
    if (!footer || inFooter) return;
    const std::string keptFont = fontName;
    const double keptSize = fontSize;
    inFooter = true;
    footer();
    inFooter = false;
    if (!keptFont.empty() && !failed()) useFont(keptFont, keptSize);
  }
  void fail(std::string why) {
    if (!err) err = std::move(why);
  }

  double pageBreakLine() const { return size.height - bottom; }
  double toPointsY(double mmFromTop) const { return (size.height - mmFromTop) * kPointsPerMM; }

  bool ready() {
    if (failed()) return false;
    if (!page) fail("nothing can be drawn before the first page is added");
    if (!font) fail("no font is set");
    return !failed();
  }

  // Starts a new page when a box of height h at the cursor would reach
  // past the page-break line; the cursor keeps its x.
  void breakBefore(double h, Document& doc) {
    if (!autoBreak || inFooter || y + h <= pageBreakLine()) return;
    const double keptX = x;
    doc.AddPage();
    x = keptX;
  }

  void drawText(double atX, double baseline, std::string_view text, double wordSpacing) {
    if (text.empty()) return;
    const std::string drawn = withoutNul(text);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(fontSize));
    HPDF_Page_SetWordSpace(page, static_cast<HPDF_REAL>(wordSpacing * kPointsPerMM));
    HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(atX * kPointsPerMM), static_cast<HPDF_REAL>(toPointsY(baseline)),
                      drawn.c_str());
    HPDF_Page_EndText(page);
  }

  // The baseline of one line of text in a box of height h whose top is at top.
  double baseline(double boxTop, double h) const { return boxTop + h / 2 + 0.3 * fontSize / kPointsPerMM; }

  void link(double atX, double atY, double w, double h, std::string_view address) {
    if (address.empty() || w <= 0 || h <= 0) return;
    const HPDF_Rect rect{static_cast<HPDF_REAL>(atX * kPointsPerMM), static_cast<HPDF_REAL>(toPointsY(atY + h)),
                         static_cast<HPDF_REAL>((atX + w) * kPointsPerMM), static_cast<HPDF_REAL>(toPointsY(atY))};
    const std::string uri(address);
    HPDF_Annotation annot = HPDF_Page_CreateURILinkAnnot(page, rect, uri.c_str());
    if (annot) HPDF_LinkAnnot_SetBorderStyle(annot, 0, 0, 0);
  }

  // Loads an image into the document; a failure of libharu here is the
  // image's, not the document's.
  std::optional<std::string> load(const std::string& name, const std::function<HPDF_Image()>& loader) {
    HPDF_Image image = loader();
    if (!image || failed()) {
      err.reset();
      HPDF_ResetError(pdf);
      return "the image cannot be read";
    }
    images.emplace(name, image);
    return std::nullopt;
  }

  std::optional<std::string> loadRaster(const std::string& name, const Raster& r) {
    return load(name, [&]() -> HPDF_Image {
      HPDF_Image image =
          HPDF_LoadRawImageFromMem(pdf, r.rgb.data(), r.width, r.height, HPDF_CS_DEVICE_RGB, 8);
      if (image && !r.alpha.empty()) {
        HPDF_Image mask = HPDF_LoadRawImageFromMem(pdf, r.alpha.data(), r.width, r.height, HPDF_CS_DEVICE_GRAY, 8);
        if (!mask || HPDF_Image_AddSMask(image, mask) != HPDF_OK) return nullptr;
      }
      return image;
    });
  }
};

Document::Document(PageSize page) : s_(std::make_unique<State>()) {
  s_->size = page;
  s_->pdf = HPDF_New(State::onError, s_.get());
  if (!s_->pdf) {
    s_->fail("the PDF writer cannot start");
    return;
  }
  HPDF_SetCompressionMode(s_->pdf, HPDF_COMP_ALL);
}

Document::~Document() {
  if (s_->pdf) HPDF_Free(s_->pdf);
}

void Document::SetMargins(double left, double top, double right) {
  s_->left = left;
  s_->top = top;
  s_->right = right;
}

void Document::SetAutoPageBreak(bool on, double bottomMargin) {
  s_->autoBreak = on;
  s_->bottom = bottomMargin;
}

void Document::SetCellMargin(double margin) { s_->cellMargin = margin; }
double Document::LeftMargin() const { return s_->left; }
double Document::PageBreakLine() const { return s_->pageBreakLine(); }
PageSize Document::Page() const { return s_->size; }

void Document::SetFooter(std::function<void()> footer) { s_->footer = std::move(footer); }

void Document::AddPage() {
  if (s_->failed()) return;
  if (s_->page) s_->finishPage();
  if (s_->failed()) return;
  s_->page = HPDF_AddPage(s_->pdf);
  if (!s_->page) return;
  HPDF_Page_SetWidth(s_->page, static_cast<HPDF_REAL>(s_->size.width * kPointsPerMM));
  HPDF_Page_SetHeight(s_->page, static_cast<HPDF_REAL>(s_->size.height * kPointsPerMM));
  ++s_->pageNo;
  s_->x = s_->left;
  s_->y = s_->top;
}

int Document::PageNo() const { return s_->pageNo; }

pdf::CodePage Document::CodePage(std::string_view name) {
  auto table = std::make_shared<std::array<char32_t, 256>>();
  table->fill(0);
  if (name != "cp1252") {
    s_->fail(fmt::format("unknown code page {}", text::Quote(name)));
    return pdf::CodePage(table);
  }
  HPDF_Encoder encoder = s_->pdf ? HPDF_GetEncoder(s_->pdf, kEncoding.data()) : nullptr;
  for (int b = 0x80; encoder && b < 0x100; ++b) {
    (*table)[b] = static_cast<char32_t>(HPDF_Encoder_GetUnicode(encoder, static_cast<HPDF_UINT16>(b)));
  }
  return pdf::CodePage(table);
}

void Document::SetFont(std::string_view family, std::string_view style, double size) {
  if (s_->failed()) return;
  const std::optional<std::string> name = coreFontName(family, style);
  if (!name) {
    s_->fail(fmt::format("unknown font {} in style {}", text::Quote(family), text::Quote(style)));
    return;
  }
  s_->useFont(*name, size);
}

double Document::FontSize() const { return s_->fontSize / kPointsPerMM; }
double Document::StringWidth(std::string_view text) const {
  std::string buffer;
  return TextWidth(blanked(text, buffer), s_->widths);
}

double Document::GetX() const { return s_->x; }
double Document::GetY() const { return s_->y; }
void Document::SetX(double x) { s_->x = x >= 0 ? x : s_->size.width + x; }
void Document::SetY(double y) { s_->y = y >= 0 ? y : s_->size.height + y; }

void Document::Ln(double h) {
  s_->x = s_->left;
  s_->y += h;
}

void Document::Cell(double w, double h, std::string_view text, Align align, std::string_view link) {
  if (!s_->ready()) return;
  std::string buffer;
  text = blanked(text, buffer);
  s_->breakBefore(h, *this);
  if (w == 0) w = s_->size.width - s_->right - s_->x;
  const double dx = align == Align::Center ? (w - StringWidth(text)) / 2 : s_->cellMargin;
  s_->drawText(s_->x + dx, s_->baseline(s_->y, h), text, 0);
  s_->link(s_->x, s_->y, w, h, link);
  s_->x += w;
}

void Document::MultiCell(double w, double h, std::string_view text, Align align) {
  if (!s_->ready()) return;
  std::string buffer;
  text = blanked(text, buffer);
  if (w == 0) w = s_->size.width - s_->right - s_->x;
  if (text.ends_with('\n')) text.remove_suffix(1);
  const double inner = w - 2 * s_->cellMargin;
  const double atX = s_->x;
  for (const Line& line : BreakLines(text, inner, inner, s_->widths)) {
    s_->breakBefore(h, *this);
    if (s_->failed()) return;
    const double width = StringWidth(line.text);
    const int blanks = CountBlanks(line.text);
    const bool stretch = align == Align::Justify && !line.endsParagraph && !line.cutWord && blanks > 0;
    const double dx = align == Align::Center ? (w - width) / 2 : s_->cellMargin;
    s_->drawText(atX + dx, s_->baseline(s_->y, h), line.text, stretch ? (inner - width) / blanks : 0);
    s_->y += h;
    s_->x = atX;
  }
  s_->x = s_->left;
}

void Document::Write(double h, std::string_view text) {
  if (!s_->ready()) return;
  std::string buffer;
  text = blanked(text, buffer);
  const double rightEdge = s_->size.width - s_->right;
  const std::vector<Line> lines =
      BreakLines(text, rightEdge - s_->x, rightEdge - s_->left, s_->widths, s_->x > s_->left + 1e-9);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].text.empty()) s_->breakBefore(h, *this);
    if (s_->failed()) return;
    s_->drawText(s_->x, s_->baseline(s_->y, h), lines[i].text, 0);
    if (i + 1 < lines.size()) {
      s_->x = s_->left;
      s_->y += h;
    } else {
      s_->x += StringWidth(lines[i].text);
    }
  }
}

std::vector<std::string> Document::SplitLines(std::string_view text, double w) const {
  std::string buffer;
  text = blanked(text, buffer);
  const double inner = w - 2 * s_->cellMargin;
  std::vector<std::string> out;
  for (Line& line : BreakLines(text, inner, inner, s_->widths)) out.push_back(std::move(line.text));
  return out;
}

std::optional<std::string> Document::RegisterImage(const std::string& name, ImageType type, std::string_view bytes) {
  if (HasImage(name)) return std::nullopt;
  if (s_->failed()) return s_->err;
  switch (type) {
    case ImageType::JPEG: {
      const auto size = ReadJPEGSize(bytes);
      if (const auto* why = std::get_if<std::string>(&size)) return *why;
      const Dimensions d = std::get<Dimensions>(size);
      if (static_cast<long long>(d.width) * d.height > kMaxImagePixels) return "the image has too many pixels";
      return s_->load(name, [&] {
        return HPDF_LoadJpegImageFromMem(s_->pdf, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                         static_cast<HPDF_UINT>(bytes.size()));
      });
    }
    case ImageType::PNG:
    case ImageType::GIF: {
      auto decoded = type == ImageType::PNG ? DecodePNG(bytes, kMaxImagePixels) : DecodeGIF(bytes, kMaxImagePixels);
      if (const auto* why = std::get_if<std::string>(&decoded)) return *why;
      return s_->loadRaster(name, std::get<Raster>(decoded));
    }
  }
  return "unknown image type";
}

bool Document::HasImage(const std::string& name) const { return s_->images.contains(name); }

void Document::Image(const std::string& name, double w, double h) {
  if (!s_->ready()) return;
  const auto found = s_->images.find(name);
  if (found == s_->images.end()) {
    s_->fail(fmt::format("no image {} is registered", text::Quote(name)));
    return;
  }
  const double pixelsWide = HPDF_Image_GetWidth(found->second);
  const double pixelsHigh = HPDF_Image_GetHeight(found->second);
  if (pixelsWide <= 0 || pixelsHigh <= 0 || w <= 0) return;
  if (h <= 0) h = w * pixelsHigh / pixelsWide;
  const double room = s_->pageBreakLine() - s_->top;
  if (h > room && room > 0) {
    w *= room / h;
    h = room;
  }
  s_->breakBefore(h, *this);
  if (s_->failed()) return;
  HPDF_Page_DrawImage(s_->page, found->second, static_cast<HPDF_REAL>(s_->x * kPointsPerMM),
                      static_cast<HPDF_REAL>(s_->toPointsY(s_->y + h)), static_cast<HPDF_REAL>(w * kPointsPerMM),
                      static_cast<HPDF_REAL>(h * kPointsPerMM));
  s_->y += h;
}

const std::optional<std::string>& Document::Err() const { return s_->err; }

std::string Document::Output() {
  if (s_->page && !s_->finished) s_->finishPage();
  s_->finished = true;
  if (s_->failed()) throw Error(*s_->err);
  if (HPDF_SaveToStream(s_->pdf) != HPDF_OK || s_->failed()) throw Error(s_->err.value_or("the PDF cannot be written"));
  HPDF_UINT32 size = HPDF_GetStreamSize(s_->pdf);
  std::string bytes(size, '\0');
  // The read reports the end of the stream, which is no failure.
  HPDF_ReadFromStream(s_->pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
  bytes.resize(size);
  return bytes;
}

}  // namespace vrn::platform::pdf
