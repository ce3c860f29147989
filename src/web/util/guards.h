#pragma once
// Checks of a Markdown text before it is parsed. The converter of this
// release takes time with the square of the cells in a pipe table row and
// fills short rows up to the width of the table, and it copies the address
// of a reference link into every use of it; these checks keep such texts
// from costing more than the text is long.

#include <optional>
#include <string>
#include <string_view>

namespace vrn::web::util {

inline constexpr std::size_t kMaxTableColumns = 100;
inline constexpr std::size_t kMaxTableCells = 50000;

// False when a block of lines that could hold a pipe table has a line of
// more than kMaxTableColumns cells, or when such blocks could hold more than
// kMaxTableCells cells together; the text is then converted without tables.
bool PipeTablesFit(std::string_view markdown);

// When the reference links of the text could expand to more than a few
// times its length, the text with its reference definitions made plain text
// (a backslash before their "["); otherwise nothing.
std::optional<std::string> LimitReferenceExpansion(std::string_view markdown);

}  // namespace vrn::web::util
