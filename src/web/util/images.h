#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vrn::web::util {

// The targets of the images of a Markdown text, in text order: for every
// "![alt](target)" on one line, leftmost first and without overlap, the text
// between "](" and the next ")", as it is written (a title stays part of it).
std::vector<std::string> GetImagesFromMarkdown(std::string_view markdown);

}  // namespace vrn::web::util
