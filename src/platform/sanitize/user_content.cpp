/*
 * Fills a builder with an allow-list for HTML written by users and returns it unbuilt, so that a
 * caller can still add rules or limits before Build. Elements are named first, then attributes,
 * many with a check on their values, along with the rules for addresses and for dropped content.
 * What is not listed stays out: class and style are not named here, and the tests expect both to
 * be removed.
 */
#include "platform/sanitize/policy.h"

namespace vrn::platform::sanitize {

PolicyBuilder UserContentPolicy() {
  PolicyBuilder b;
  b.AllowElements({"h1", "h2", "h3", "h4", "h5", "h6", "p", "br", "hr", "div", "span", "blockquote", "pre",
                   "address", "article", "aside", "section", "header", "footer", "nav", "main", "figure",
                   "figcaption", "details", "summary"});
  b.AllowElements({"a", "abbr", "acronym", "b", "bdi", "bdo", "big", "cite", "code", "del", "dfn", "em",
                   "i", "ins", "kbd", "mark", "q", "rp", "rt", "ruby", "s", "samp", "small", "strike",
                   "strong", "sub", "sup", "time", "tt", "u", "var", "wbr", "img"});
  b.AllowElements({"ol", "ul", "li", "dl", "dt", "dd"});
  b.AllowElements({"table", "caption", "colgroup", "col", "thead", "tbody", "tfoot", "tr", "th", "td"});

  b.AllowGlobalAttributes({"dir"}, OneOf({"ltr", "rtl", "auto"}));
  b.AllowGlobalAttributes({"lang"}, LanguageTag());
  b.AllowGlobalAttributes({"id"}, Identifier());
  b.AllowGlobalAttributes({"title"}, PlainText());

  // Values of these attributes are judged as addresses, by the schemes and the relative form
  // permitted next. That is why the rules for href, src and cite below carry no value check of
  // their own.
  b.URLAttributes({"href", "src", "cite"});
  b.AllowURLSchemes({"http", "https", "mailto"});
  b.AllowRelativeURLs();
  b.AllowAttributes({"href"}, {"a"});
  b.RequireNofollowOnLinks();
  b.AllowAttributes({"src"}, {"img"});
  b.AllowAttributes({"alt"}, {"img"}, PlainText());
  b.AllowAttributes({"width", "height"}, {"img"}, Digits());
  // Runs on what is left after filtering: a link whose href was refused becomes bare text, while
  // an image that keeps only its alt stays.
  b.DropWithoutAttributes({"a", "img"});
  b.AllowAttributes({"cite"}, {"blockquote", "q", "del", "ins"});
  b.AllowAttributes({"datetime"}, {"del", "ins", "time"}, DateTime());
  b.AllowAttributes({"open"}, {"details"}, OneOf({"", "open"}));

  b.AllowAttributes({"start"}, {"ol"}, Digits());
  b.AllowAttributes({"reversed"}, {"ol"}, OneOf({"", "reversed"}));
  b.AllowAttributes({"type"}, {"ol"}, OneOf({"1", "a", "i"}));
  b.AllowAttributes({"value"}, {"li"}, Digits());

  b.AllowAttributes({"align"}, {"caption", "col", "colgroup", "thead", "tbody", "tfoot", "tr", "th", "td"},
                    OneOf({"left", "center", "right", "justify"}));
  b.AllowAttributes({"valign"}, {"col", "colgroup", "thead", "tbody", "tfoot", "tr", "th", "td"},
                    OneOf({"top", "middle", "bottom", "baseline"}));
  b.AllowAttributes({"colspan", "rowspan"}, {"th", "td"}, Digits());
  b.AllowAttributes({"span"}, {"col", "colgroup"}, Digits());
  b.AllowAttributes({"scope"}, {"th"}, OneOf({"row", "col", "rowgroup", "colgroup"}));
  b.AllowAttributes({"abbr"}, {"th", "td"}, PlainText());

  // Without this the code inside would show up as text once the tags are gone, as the label of a
  // removed button does.
  b.SkipContentOf({"script", "style"});
  return b;
}

}  // namespace vrn::platform::sanitize
