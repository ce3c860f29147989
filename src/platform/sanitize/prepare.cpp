/*
 * Scans HTML from left to right and writes a plainer copy for the parser. Preparer copies text up
 * to each "<", decides what kind of markup starts there and gets back the offset where text
 * resumes; ordinary tags are shown to Nesting before they are written. Nesting carries the state
 * from tag to tag: a stack of open elements and a count of formatting elements. Where it cannot
 * tell what the parser does, it keeps the entry, so the caps act early rather than late.
 */
#include "platform/sanitize/prepare.h"

#include <optional>
#include <utility>
#include <vector>

namespace vrn::platform::sanitize {
namespace {

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Attribute {
  std::string_view name;
  std::string_view value;
};

// One tag as the HTML tokenizer reads it; end is the offset after its ">".
struct Tag {
  bool closing = false;
  std::string name;  // ASCII letters in lower case, other bytes as written
  std::vector<Attribute> attributes;
  std::size_t end = 0;
};

// Reads the tag that starts with the "<" at pos; nothing when the input ends
// inside it (the tokenizer then drops the tag).
std::optional<Tag> readTag(std::string_view in, std::size_t pos) {
  Tag tag;
  std::size_t i = pos + 1;
  if (in[i] == '/') {
    tag.closing = true;
    ++i;
  }
  while (i < in.size() && !isTagSpace(in[i]) && in[i] != '/' && in[i] != '>') tag.name += lowerAscii(in[i++]);
  for (;;) {
    while (i < in.size() && (isTagSpace(in[i]) || in[i] == '/')) ++i;
    if (i >= in.size()) return std::nullopt;
    if (in[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    const std::size_t nameStart = i++;  // a leading "=" belongs to the name
    while (i < in.size() && !isTagSpace(in[i]) && in[i] != '/' && in[i] != '>' && in[i] != '=') ++i;
    Attribute attribute{in.substr(nameStart, i - nameStart), {}};
    while (i < in.size() && isTagSpace(in[i])) ++i;
    if (i < in.size() && in[i] == '=') {
      ++i;
      while (i < in.size() && isTagSpace(in[i])) ++i;
      if (i >= in.size()) return std::nullopt;
      // Inside quotes ">" is plain data: title="a>b" gives the value a>b. Ending the tag at that
      // ">" would put this pass out of step with the parser.
      if (in[i] == '"' || in[i] == '\'') {
        const std::size_t close = in.find(in[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        attribute.value = in.substr(i + 1, close - i - 1);
        i = close + 1;
      } else if (in[i] != '>') {
        const std::size_t start = i;
        while (i < in.size() && !isTagSpace(in[i]) && in[i] != '>') ++i;
        attribute.value = in.substr(start, i - start);
      }
    }
    tag.attributes.push_back(attribute);
  }
}

// Where a comment that starts at pos ends: after "-->" or "--!>", or right
// away for "<!-->" and "<!--->"; the end of the input when it never closes.
std::size_t commentEnd(std::string_view in, std::size_t pos) {
  const std::size_t body = pos + 4;
  if (in.substr(body, 1) == ">") return body + 1;
  if (in.substr(body, 2) == "->") return body + 2;
  // Advancing by one lets dashes overlap: in "x--->" the pair at 1 is followed by "->" and fails,
  // while the pair at 2 is followed by ">" and ends the comment at offset 5.
  for (std::size_t i = in.find("--", body); i != std::string_view::npos; i = in.find("--", i + 1)) {
    if (in.substr(i + 2, 1) == ">") return i + 3;
    if (in.substr(i + 2, 2) == "!>") return i + 4;
  }
  return in.size();
}

std::size_t bogusCommentEnd(std::string_view in, std::size_t pos) {
  const std::size_t close = in.find('>', pos);
  return close == std::string_view::npos ? in.size() : close + 1;
}

// Where the content of a raw text element named name ends: at the first
// "</name" (any case) followed by a tag space, "/", ">" or the end of input.
std::size_t rawTextEnd(std::string_view in, std::size_t pos, const std::string& name) {
  for (std::size_t i = in.find("</", pos); i != std::string_view::npos; i = in.find("</", i + 1)) {
    std::size_t k = 0;
    while (k < name.size() && i + 2 + k < in.size() && lowerAscii(in[i + 2 + k]) == name[k]) ++k;
    if (k != name.size()) continue;
    const std::size_t after = i + 2 + k;
    // The name must end here: for script, "</scripts" matches six letters but goes on with "s", so
    // the search continues. The result is the offset of the "<", from which rawText reads the end
    // tag.
    if (after == in.size() || isTagSpace(in[after]) || in[after] == '/' || in[after] == '>') return i;
  }
  return in.size();
}

// Escaping "<" keeps the parser from seeing a tag in the text. Escaping "&" as well makes a
// reference show as typed: "&lt;" becomes "&amp;lt;", which the parser turns back into the four
// characters "&lt;".
void appendText(std::string& out, std::string_view text, bool escapeAmpersands) {
  for (const char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '&' && escapeAmpersands) {
      out += "&amp;";
    } else {
      out += c;
    }
  }
}

// Values get double quotes whatever the input used, so a double quote inside one has to become a
// reference. An "&" stays, because the parser has yet to decode the references in the value.
void appendStartTag(std::string& out, const Tag& tag) {
  out += '<';
  out += tag.name;
  for (const Attribute& a : tag.attributes) {
    out += ' ';
    out += a.name;
    out += "=\"";
    for (const char c : a.value) {
      if (c == '"') {
        out += "&quot;";
      } else {
        out += c;
      }
    }
    out += '"';
  }
  out += '>';
}

enum class Content { Markup, RawText, EscapableRawText, PlainText, Foreign };

Content contentOf(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
      return Content::RawText;
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
      return Content::EscapableRawText;
    case GUMBO_TAG_PLAINTEXT:
      return Content::PlainText;
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
      return Content::Foreign;
    default:
      return Content::Markup;
  }
}

bool isFormatting(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT: case GUMBO_TAG_I: case GUMBO_TAG_NOBR: case GUMBO_TAG_S: case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_TT: case GUMBO_TAG_U:
      return true;
    default:
      return false;
  }
}

bool isHeading(GumboTag t) {
  return t == GUMBO_TAG_H1 || t == GUMBO_TAG_H2 || t == GUMBO_TAG_H3 || t == GUMBO_TAG_H4 ||
         t == GUMBO_TAG_H5 || t == GUMBO_TAG_H6;
}

// The special elements of the HTML standard. One of them standing open makes the parser ignore the
// end tag of an ordinary element further out, a rule that mayPop follows.
bool isSpecial(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_APPLET: case GUMBO_TAG_AREA: case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY: case GUMBO_TAG_BR: case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_CENTER: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_DT: case GUMBO_TAG_EMBED: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET: case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEAD: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR: case GUMBO_TAG_HTML: case GUMBO_TAG_IFRAME: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT:
    case GUMBO_TAG_ISINDEX: case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LI: case GUMBO_TAG_LINK:
    case GUMBO_TAG_LISTING: case GUMBO_TAG_MAIN: case GUMBO_TAG_MARQUEE: case GUMBO_TAG_MENU:
    case GUMBO_TAG_MENUITEM: case GUMBO_TAG_META: case GUMBO_TAG_NAV: case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_OBJECT: case GUMBO_TAG_OL:
    case GUMBO_TAG_P: case GUMBO_TAG_PARAM: case GUMBO_TAG_PLAINTEXT: case GUMBO_TAG_PRE:
    case GUMBO_TAG_SCRIPT: case GUMBO_TAG_SECTION: case GUMBO_TAG_SELECT: case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_STYLE: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_TR: case GUMBO_TAG_TRACK:
    case GUMBO_TAG_UL: case GUMBO_TAG_WBR: case GUMBO_TAG_XMP:
      return true;
    default:
      return false;
  }
}

// Elements whose end tag stops the search of the parser's element scope.
bool endsScope(GumboTag t, GumboTag closing) {
  switch (t) {
    case GUMBO_TAG_APPLET: case GUMBO_TAG_CAPTION: case GUMBO_TAG_HTML: case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TD: case GUMBO_TAG_TH: case GUMBO_TAG_MARQUEE: case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_TEMPLATE:
      return true;
    // Scope depends on what is being closed: an open button shields a p outside it but not a div,
    // and a list shields an outer li, so items of nested lists do not close each other.
    case GUMBO_TAG_BUTTON:
      return closing == GUMBO_TAG_P;
    case GUMBO_TAG_OL:
    case GUMBO_TAG_UL:
      return closing == GUMBO_TAG_LI;
    default:
      return false;
  }
}

// Start tags that the parser may ignore where they stand, so that an entry of
// the model need not stand for an element of the parser.
bool mayBeIgnored(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_TBODY: case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD: case GUMBO_TAG_TR: case GUMBO_TAG_HEAD:
    case GUMBO_TAG_HTML: case GUMBO_TAG_BODY: case GUMBO_TAG_FRAMESET: case GUMBO_TAG_FORM:
      return true;
    default:
      return false;
  }
}

// The model of the parser's open elements. It pops only where the parser
// surely pops as much, so it never holds fewer entries than the parser; the
// parser's stack is at most three times as deep (tables put in the implied
// tbody and tr), plus the formatting elements it opens again.
class Nesting {
 public:
  explicit Nesting(const Limits& limits) : limits_(limits) {}

  // False when the tag must not reach the parser.
  bool Open(GumboTag tag, const std::string& name) {
    if (IsVoid(tag)) return true;
    // A second a or nobr makes the parser close the first, so the model tries the same before
    // counting the new one; otherwise a row of unclosed links would use up the formatting cap.
    if ((tag == GUMBO_TAG_A || tag == GUMBO_TAG_NOBR) && formatting_[tag] > 0) Close(tag, name);
    if (!open_.empty() && closesTop(tag, open_.back().tag)) {
      // The new element takes the place of the one it closes, so a long run of unclosed li tags
      // keeps the depth level and passes even at the cap.
      open_.back() = {tag, name};
      return true;
    }
    // With the default of 128, the tag that would make the 129th entry is refused.
    if (open_.size() >= limits_.maxDepth) return false;
    if (isFormatting(tag)) {
      if (openFormatting_ >= limits_.maxOpenFormatting) return false;
      ++formatting_[tag];
      ++openFormatting_;
    }
    open_.push_back({tag, tag == GUMBO_TAG_UNKNOWN ? name : std::string()});
    return true;
  }

  void Close(GumboTag tag, const std::string& name) {
    const std::optional<std::size_t> at = find(tag, name);
    if (!at) {
      // The parser drops such an element from its formatting list.
      if (isFormatting(tag) && formatting_[tag] > 0) forgetFormatting(tag);
      return;
    }
    // A refusal leaves the entry in place, though the end tag is still written out. The model may
    // then be deeper than the parser, which only makes the caps act sooner.
    if (!mayPop(tag, *at)) return;
    // Formatting elements above the popped entry lose their entries but keep their count, since
    // the parser reopens them. After div, b, the end tag of div empties the stack and leaves the
    // count of b at 1; a later end tag of b finds no entry and takes it to 0.
    open_.resize(*at);
    if (isFormatting(tag)) forgetFormatting(tag);
  }

 private:
  struct Entry {
    GumboTag tag;
    std::string name;  // only for unknown elements
  };

  static bool closesTop(GumboTag tag, GumboTag top) {
    switch (tag) {
      case GUMBO_TAG_P:
      case GUMBO_TAG_LI:
        return top == tag;
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT:
        return top == GUMBO_TAG_DD || top == GUMBO_TAG_DT;
      default:
        return false;
    }
  }

  std::optional<std::size_t> find(GumboTag tag, const std::string& name) const {
    for (std::size_t i = open_.size(); i-- > 0;) {
      const Entry& e = open_[i];
      // Headings match each other at any level, as in the parser: an end tag of h3 closes an open
      // h1.
      if (isHeading(tag) ? isHeading(e.tag) : (e.tag == tag && (tag != GUMBO_TAG_UNKNOWN || e.name == name))) {
        return i;
      }
    }
    return std::nullopt;
  }

  bool mayPop(GumboTag tag, std::size_t at) const {
    // Where the parser may have ignored the start tag, popping several entries could remove some
    // it still holds, so only an entry on top goes.
    if (mayBeIgnored(tag)) return at + 1 == open_.size();
    const bool special = isSpecial(tag) && !isFormatting(tag);
    // Special elements are held back by scope, others by any special element in between. With
    // span, div open, the end tag of span is stopped by div; with div, span open, the end tag of
    // div pops both.
    for (std::size_t i = at + 1; i < open_.size(); ++i) {
      const GumboTag between = open_[i].tag;
      if (special ? endsScope(between, tag) : isSpecial(between)) return false;
    }
    return true;
  }

  // The count must be at least 1, as unsigned counters would wrap. Close either tests it or has
  // just removed an entry that Open counted.
  void forgetFormatting(GumboTag tag) {
    --formatting_[tag];
    --openFormatting_;
  }

  const Limits& limits_;
  std::vector<Entry> open_;
  Rules::PerTag<std::size_t> formatting_{};
  std::size_t openFormatting_ = 0;
};

class Preparer {
 public:
  Preparer(std::string_view in, const Rules& rules, bool textOnly)
      : in_(in), rules_(rules), textOnly_(textOnly), nesting_(rules.limits) {
    out_.reserve(in.size() + in.size() / 8);
  }

  std::string Run() {
    std::size_t text = 0;
    std::size_t i = 0;
    // Text between markup is copied unchanged, references included, for the parser to decode. The
    // offset that markup returns lies past i, so the loop always moves on.
    while ((i = in_.find('<', i)) != std::string_view::npos) {
      out_.append(in_.substr(text, i - text));
      i = markup(i);
      text = i;
    }
    out_.append(in_.substr(text));
    return std::move(out_);
  }

 private:
  // Handles the markup that starts with the "<" at pos; returns where the text goes on.
  std::size_t markup(std::size_t pos) {
    const char next = pos + 1 < in_.size() ? in_[pos + 1] : '\0';
    const char after = pos + 2 < in_.size() ? in_[pos + 2] : '\0';
    if (isAsciiLetter(next) || (next == '/' && isAsciiLetter(after))) return tag(pos);
    if (next == '/' && after == '>') return pos + 3;
    if (next == '/' && pos + 2 < in_.size()) return bogusCommentEnd(in_, pos);
    // This test has to come before the next one: a comment may contain ">", where the simpler rule
    // would stop and let the rest through as text.
    if (next == '!' && in_.substr(pos, 4) == "<!--") return commentEnd(in_, pos);
    if (next == '!' || next == '?') return bogusCommentEnd(in_, pos);
    out_ += "&lt;";
    return pos + 1;
  }

  std::size_t tag(std::size_t pos) {
    const std::optional<Tag> t = readTag(in_, pos);
    if (!t) return in_.size();
    const GumboTag id = TagOf(t->name);
    switch (contentOf(id)) {
      case Content::Foreign:
        return t->end;
      case Content::Markup:
        break;
      default:
        return t->closing ? t->end : rawText(*t, id);
    }
    if (t->closing) {
      nesting_.Close(id, t->name);
      out_ += "</";
      out_ += t->name;
      out_ += '>';
    } else if (nesting_.Open(id, t->name)) {
      appendStartTag(out_, *t);
    } else if (!textOnly_) {
      // A refused start tag shows up as its own source, so its ampersands are escaped too. Its end
      // tag, when it comes, is still written as a tag.
      appendText(out_, in_.substr(pos, t->end - pos), true);
    }
    return t->end;
  }

  // The content of a raw text element becomes text (the element itself is
  // never allowed); returns the offset after its end tag.
  std::size_t rawText(const Tag& t, GumboTag id) {
    const Content kind = contentOf(id);
    const std::size_t end = kind == Content::PlainText ? in_.size() : rawTextEnd(in_, t.end, t.name);
    // Skipped content still has its end located above, so the scan resumes behind it and none of
    // it comes out as text.
    if (!rules_.skipContent[id]) {
      // Character references count in escapable raw text only.
      appendText(out_, in_.substr(t.end, end - t.end), kind != Content::EscapableRawText);
    }
    if (end == in_.size()) return end;
    const std::optional<Tag> closing = readTag(in_, end);
    return closing ? closing->end : in_.size();
  }

  std::string_view in_;
  const Rules& rules_;
  const bool textOnly_;
  Nesting nesting_;
  std::string out_;
};

}  // namespace

// Both passes rely on this list: Nesting gives these elements no entry, and the Writer gives them
// no end tag. The image element is among them because the parser turns it into img.
bool IsVoid(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_AREA: case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR: case GUMBO_TAG_COL: case GUMBO_TAG_EMBED: case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR: case GUMBO_TAG_IMAGE: case GUMBO_TAG_IMG: case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN: case GUMBO_TAG_LINK: case GUMBO_TAG_META: case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK: case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// Build uses this to refuse such elements in the allow-list: their tags are removed by this pass,
// so a rule allowing them could not take effect.
bool NeverParsed(GumboTag tag) { return contentOf(tag) != Content::Markup; }

std::string Prepare(std::string_view html, const Rules& rules, bool textOnly) {
  return Preparer(html, rules, textOnly).Run();
}

}  // namespace vrn::platform::sanitize
