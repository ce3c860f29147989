/*
 * Builds a plain-text answer, setting the content type before the status and the body.
 */
#include "platform/http/handler.h"

namespace vrn::platform::http {

void WriteError(Answer& answer, int status, std::string_view text) {
  answer.Header().Set("Content-Type", "text/plain; charset=utf-8");
  answer.WriteHeader(status);
  answer.Write(text);
  answer.Write("\n");
}

}  // namespace vrn::platform::http
