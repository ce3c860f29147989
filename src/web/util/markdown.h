#pragma once
// Markdown of the pages: headings, emphasis, strikethrough between double
// tildes, block quotes, lists, pipe tables, fenced code, links and images,
// raw HTML, automatic links for addresses written with their scheme (http,
// https, mailto), explicit heading ids ("# Title {#intro}") and hard breaks by
// a backslash at the end of a line.

#include <string>
#include <string_view>

namespace vrn::web::util {

// Readies the Markdown converter (it registers its extensions in a table of
// the process) and builds the sanitiser policies. The conversions do this on
// their first call as well; the entry point calls it at start, before the
// server runs any thread.
void InitMarkdown();

// Markdown to HTML for a page: every paragraph as <p class="m-0">, also in
// tight lists; an explicit heading id as the heading's id, made unique within
// the text by "-1", "-2" and so on; the result sanitised with the shared
// policy (see Sanitize) and trimmed.
std::string ParseMarkdown(std::string_view markdown);

// Markdown to plain text, for the PDF of a protocol: typographic quotes,
// dashes (-- and ---), ellipsis, the fractions 1/2, 1/4 and 3/4 and the signs
// (c), (r) and (tm) as their characters; every tag stripped, the content of
// script and style dropped; & < > ' " and carriage return written as
// character references; white space trimmed at both ends.
std::string CutMarkdown(std::string_view markdown);

}  // namespace vrn::web::util
