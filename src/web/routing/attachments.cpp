/*
 * Fetches the bytes and the type of one image for a printed protocol, choosing the source by the
 * target's first character. Uploads get their type from the file name, remote images from the
 * Content-Type header; the bytes themselves are not examined. Errors of the upload store and of
 * the fetch are turned into UnavailableAttachment with their text kept, so a caller can treat both
 * sources alike.
 */
#include "web/routing/attachments.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/http/escape.h"
#include "store/storeuploads/storeuploads.h"

namespace vrn::web::routing {

namespace {

using handler::printing::Attachment;
using handler::printing::UnavailableAttachment;
using platform::pdf::ImageType;

std::string lower(std::string s) {
  // tolower is undefined for negative values, so each char is passed as unsigned.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The image type an upload's name gives.
std::optional<ImageType> typeOfName(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  // "2_a photo.JPG" gives ".jpg" and so JPEG; a name without a dot gives an empty extension, which
  // matches no type.
  const std::string extension = dot == std::string::npos ? "" : lower(path.substr(dot));
  if (extension == ".png") return ImageType::PNG;
  if (extension == ".jpg" || extension == ".jpeg") return ImageType::JPEG;
  if (extension == ".gif") return ImageType::GIF;
  return std::nullopt;
}

// The image type a server's Content-Type names.
std::optional<ImageType> typeOfContent(const std::string& contentType) {
  // "IMAGE/JPEG; charset=binary" is cut at the semicolon and lowered to "image/jpeg"; without a
  // semicolon the whole text stays.
  std::string type = lower(contentType.substr(0, contentType.find(';')));
  type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
  if (type == "image/png") return ImageType::PNG;
  if (type == "image/jpeg" || type == "image/jpg") return ImageType::JPEG;
  if (type == "image/gif") return ImageType::GIF;
  return std::nullopt;
}

}  // namespace

Attachment AttachmentsAdapter::Fetch(const std::string& target, const domain::project::Project& project) const {
  // A target such as "//host/x.png" also starts with a slash and is therefore looked up as an
  // upload, not fetched.
  return target.starts_with('/') ? upload(target, project) : remote(target);
}

// The pages write the paths of uploads percent-encoded into the Markdown.
Attachment AttachmentsAdapter::upload(const std::string& target, const domain::project::Project& project) const {
  // Dropping the slash makes the path relative to the working directory. Decoding comes before the
  // checks, so ReadUploadFile judges "%2e%2e" as the ".." it stands for. A text that cannot be
  // decoded is used as it is.
  const std::string path = platform::http::Unescape(target.substr(1)).value_or(target.substr(1));
  const std::optional<ImageType> type = typeOfName(path);
  if (!type) throw UnavailableAttachment("not an image");
  try {
    return {store::storeuploads::ReadUploadFile(path, {dataDir_, project.Owner.Actor(), project.Name, project.Image}),
            *type};
  } catch (const store::storeuploads::Error& e) {
    throw UnavailableAttachment(e.what());
  }
}

Attachment AttachmentsAdapter::remote(const std::string& target) const {
  if (!fetchRemote_) throw UnavailableAttachment("images from other servers are not fetched");
  try {
    platform::fetch::Response answer = platform::fetch::Get(target, limits_, peers_);
    const std::optional<ImageType> type = typeOfContent(answer.contentType);
    if (!type) throw UnavailableAttachment("the server sent no PNG, JPEG or GIF image");
    return {std::move(answer.body), *type};
  } catch (const platform::fetch::Error& e) {
    throw UnavailableAttachment(e.what());
  }
}

}  // namespace vrn::web::routing
