#pragma once
// multipart/form-data bodies, as browsers send forms with files: each part
// is a form value, or a file part when its Content-Disposition names a file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/values.h"

namespace vrn::platform::http {

struct FilePart {
  std::string name;
  std::string fileName;     // as sent; browsers write '"' as %22 and line breaks as %0D%0A
  std::string contentType;  // empty when the part names none
  std::string content;
};

struct Multipart {
  Values values;
  std::vector<FilePart> files;
};

// One named part as it lies in the body: every field is a view into it.
struct PartView {
  std::string_view name;
  std::optional<std::string_view> fileName;  // set for a file part
  std::string_view contentType;              // empty when the part names none
  std::string_view content;
};

// The boundary parameter of a Content-Type value; none when it is missing or
// not a valid boundary (1 to 70 of the characters a boundary may hold).
std::optional<std::string> MultipartBoundary(std::string_view contentType);

// Reads the body's parts in order. Parts without a name are skipped. None
// when the body is not a complete multipart body with this boundary: every
// part must end in a delimiter and the last delimiter must close the body.
std::optional<Multipart> ParseMultipart(std::string_view body, std::string_view boundary);

// Hands the named parts to visit in order, as views into the body, without
// copying any; visit returns false to stop. Returns false when the body
// turned out not to be complete (as ParseMultipart has it) before visit
// stopped, so a reader that must see nothing of an incomplete body checks it
// whole first, with a visit that never stops.
bool VisitMultipart(std::string_view body, std::string_view boundary,
                    const std::function<bool(const PartView&)>& visit);

}  // namespace vrn::platform::http
