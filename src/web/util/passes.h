#pragma once
// Steps on the parse tree that the converter does not take itself.

#include "web/util/document.h"

namespace vrn::web::util {

inline bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Links the addresses written out with their scheme (http://, https://,
// mailto:) in the text outside links; a trailing punctuation mark, an
// unbalanced closing parenthesis and a trailing entity-like ";" stay text.
void LinkAddresses(Document& doc);

// A heading whose text ends in "{#id}" gets that id, without the braces in
// its text; an id given before gets "-1", "-2" and so on appended.
void SetHeadingIDs(Document& doc);

// Every paragraph as <p class="m-0">, also in tight lists.
void MarkParagraphs(Document& doc);

}  // namespace vrn::web::util
