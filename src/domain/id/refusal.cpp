#include "domain/id/refusal.h"

#include "web/errors/errors.h"

namespace vrn::domain::id {

void Refuse(int status, std::string_view title, std::string_view message, std::string_view log,
            std::source_location loc) {
  throw web::errors::ConstructStd(status, title, message, nullptr).WithLog(log).WithStackTrace(2, loc).Finish();
}

}  // namespace vrn::domain::id
