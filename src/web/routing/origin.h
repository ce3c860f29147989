#pragma once
// The refusal of writes that another site makes a browser send. Together
// with the session cookie's SameSite attribute this keeps other sites from
// acting with a user's session.

#include "platform/router/chain.h"

namespace vrn::web::routing {

// A POST, PUT, PATCH or DELETE request whose Origin header (or, without one,
// its Referer) names another host and port than its Host header is answered
// 403 with the error page and goes no further. Requests with neither header
// pass: command-line clients and build servers send none.
platform::router::Filter SameOrigin();

}  // namespace vrn::web::routing
