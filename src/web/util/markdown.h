#pragma once
// Markdown of the pages: headings, emphasis, strikethrough between double
// tildes, block quotes, lists, pipe tables, fenced code, links and images,
// raw HTML, automatic links for addresses written with their scheme (http,
// https, mailto), explicit heading ids ("# Title {#intro}") and hard breaks by
// a backslash at the end of a line.
//
// A conversion takes time and memory in proportion to its text, but with a
// large factor (the parse tree, the HTML, the sanitiser's tree: some 300
// bytes for each byte of the worst texts), so both conversions convert only
// texts of up to kMaxMarkdownBytes whose HTML stays within the sanitiser's
// input cap. Any other text is shown as it was written: escaped, with its
// line breaks, and not converted. Writes of texts refuse longer ones, so
// only a text stored before the cap, or a degenerate one, is shown so.

#include <cstddef>
#include <string>
#include <string_view>

namespace vrn::web::util {

inline constexpr std::size_t kMaxMarkdownBytes = std::size_t{64} << 10;

// Readies the Markdown converter (it registers its extensions in a table of
// the process) and builds the sanitiser policies. The conversions do this on
// their first call as well; the entry point calls it at start, before the
// server runs any thread.
void InitMarkdown();

// Markdown to HTML for a page: every paragraph as <p class="m-0">, also in
// tight lists; an explicit heading id as the heading's id, made unique within
// the text by "-1", "-2" and so on; the result sanitised with the shared
// policy (see Sanitize) and trimmed. A text that is not converted (see
// above) is one such paragraph of the escaped text, trimmed, with a <br> at
// each line break.
std::string ParseMarkdown(std::string_view markdown);
// The same for a text whose HTML must stay within maxHTMLBytes: a text whose
// converted HTML would be longer is not converted either.
std::string ParseMarkdownWithin(std::string_view markdown, std::size_t maxHTMLBytes);

// Markdown to plain text, for the PDF of a protocol and for short lines of
// a page: the text a reader sees of the converted text, without any tag,
// each character as itself (not as a reference; a place that puts the
// text into HTML escapes it) and punctuation as typed; the content of
// script and style dropped; white space trimmed at both ends. A text that
// is not converted is the text as written, trimmed.
std::string CutMarkdown(std::string_view markdown);

}  // namespace vrn::web::util
