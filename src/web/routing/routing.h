#pragma once
// The route table: everything that answers HTTP requests, built once at
// start-up and only read afterwards.
//
// The outer router serves the file routes (/static/*, /favicon.ico, and the
// project files under /data/projects/*, or under the folder that the uploads
// go to with another data directory) and redirects "/" to /explore; every other request goes
// through the cross-origin check and the Auth filter to the inner router,
// which holds the application's routes. Routes below "/:container/:project"
// first run the Container and Project loaders. Both routers answer a path
// without route with the 404 page, a method without route with the 405 page
// and a failure with the failure page (router_answers.h).

#include "platform/http/handler.h"

namespace vrn::web::routing {

struct Stores;  // store_set.h

// Sets up the process's session store and returns the outer router as the
// server's handler. Called once, after the configuration is loaded and the
// database set up (the stores and the session store work on store::engine()).
// Aborts when a template of the frame (the error pages, the frames' files)
// is missing, does not parse or cannot be executed.
platform::http::Handler InitRouter();
// The same over the given stores (NewStores's, or subclasses of its stores).
platform::http::Handler InitRouter(const Stores& stores);

}  // namespace vrn::web::routing
