#pragma once
// An HTML sanitiser over an HTML5 parser. A Policy parses its input as the
// body of a document would be parsed and writes the result again from the
// parse tree, keeping only what its allow-list names; the input text itself
// never reaches the output. Text and attribute values are written with the
// references of escape.h.
//
// Before parsing, every input is made safe for the parser: <svg> and <math>
// tags are removed (the parser this builds on aborts the process on some
// foreign content, and it is never allowed anyway); comments, doctypes and
// the raw text elements (script, style, textarea, title and the like) are
// resolved here so that the parser sees only text and plain tags; input past
// the size cap is dropped, and tags that would nest deeper than the depth
// cap, or leave more formatting elements open than the formatting cap, are
// kept as text. With those caps parsing takes time in proportion to the input.
//
// Policies are built once by a PolicyBuilder and are only read afterwards:
// one Policy may serve many threads at once.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sanitize/checks.h"

namespace vrn::platform::sanitize {

struct Rules;

// Limits of the parse; the defaults fit texts typed by people.
struct Limits {
  std::size_t maxInputBytes = 1 << 20;
  std::size_t maxDepth = 128;
  std::size_t maxOpenFormatting = 8;
};

class Policy {
 public:
  // The sanitised HTML; never fails: what the policy refuses is dropped.
  std::string Sanitize(std::string_view html) const;
  // The text of what Sanitize keeps, as a reader of the page sees it: no
  // tag, and every character as itself, where Sanitize writes a reference.
  // For places that show no markup (plain text for a document, a value that
  // is escaped where it is put); it is no HTML.
  std::string Text(std::string_view html) const;
  const Limits& ParseLimits() const;

 private:
  friend class PolicyBuilder;
  explicit Policy(std::shared_ptr<const Rules> rules) : rules_(std::move(rules)) {}
  std::string write(std::string_view html, bool textOnly) const;
  std::shared_ptr<const Rules> rules_;
};

// Collects the allow-list of a policy. Element names are those of HTML
// (lower case); naming an unknown element, or one whose content the parser
// reads as raw text (script, style, textarea, title, xmp, iframe, noembed,
// noframes, plaintext) or as foreign content (svg, math), as allowed throws
// std::invalid_argument. An element that is not allowed is dropped and its
// content kept, unless the content is to be skipped as well.
class PolicyBuilder {
 public:
  PolicyBuilder& AllowElements(std::initializer_list<std::string_view> elements);
  // Attributes on the given elements; with a check, only values that pass it.
  PolicyBuilder& AllowAttributes(std::initializer_list<std::string_view> attributes,
                                 std::initializer_list<std::string_view> elements,
                                 ValueCheck check = nullptr);
  // Attributes on every allowed element.
  PolicyBuilder& AllowGlobalAttributes(std::initializer_list<std::string_view> attributes,
                                       ValueCheck check = nullptr);
  // Attributes that hold addresses: besides their own check they must pass
  // CheckURL with the schemes and the relative rule below.
  PolicyBuilder& URLAttributes(std::initializer_list<std::string_view> attributes);
  PolicyBuilder& AllowURLSchemes(std::initializer_list<std::string_view> schemes);
  PolicyBuilder& AllowRelativeURLs();
  // Every <a> with an href gets rel="nofollow" (a rel of the input is dropped).
  PolicyBuilder& RequireNofollowOnLinks();
  // Allowed elements that are dropped when none of their attributes stays.
  PolicyBuilder& DropWithoutAttributes(std::initializer_list<std::string_view> elements);
  // Elements that are dropped together with everything inside them.
  PolicyBuilder& SkipContentOf(std::initializer_list<std::string_view> elements);
  PolicyBuilder& WithLimits(Limits limits);

  Policy Build() const;

 private:
  struct Attributes {
    std::vector<std::string> names;
    std::vector<std::string> elements;  // empty: every allowed element
    ValueCheck check;
  };
  std::vector<std::string> elements_;
  std::vector<Attributes> attributes_;
  std::vector<std::string> urlAttributes_;
  std::vector<std::string> schemes_;
  bool relativeURLs_ = false;
  bool nofollow_ = false;
  std::vector<std::string> dropWithoutAttributes_;
  std::vector<std::string> skipContent_;
  Limits limits_;
};

// Keeps no element at all: the text between the tags stays as it is, without
// anything put where a tag was; the content of script and style is dropped.
PolicyBuilder StrictPolicy();

// The elements and attributes of formatted text typed by people: headings,
// paragraphs, emphasis, quotes, code, lists, definition lists, tables, links
// and images, among others; the global attributes dir, lang, id and title
// with restricted values; addresses relative or with the schemes http, https
// and mailto; rel="nofollow" on every link; no script, style, form, event
// attribute or class. The content of script and style is dropped.
PolicyBuilder UserContentPolicy();

}  // namespace vrn::platform::sanitize
