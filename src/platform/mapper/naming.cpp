/*
 * Turns capitalised names into lower-case words joined by underscores, a run of capitals counting
 * as one word: UserID gives user_id.
 */
#include "platform/mapper/naming.h"

namespace vrn::platform::mapper {
namespace {

bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string SnakeName(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (isCapital(c)) {
      if (i > 0 && !(!out.empty() && isCapital(out.back()))) out.push_back('_');
    } else if (i >= 2 && out.size() >= 2 && isCapital(out[out.size() - 1]) && isCapital(out[out.size() - 2])) {
      // The run's last capital begins the next word: at the e of HTTPServer, HTTPS becomes HTTP_S.
      out.insert(out.size() - 1, 1, '_');
    }
    out.push_back(c);
  }
  // Lowered last, because the loop above finds word breaks by the capitals still in out.
  for (char& c : out) {
    if (isCapital(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace vrn::platform::mapper
