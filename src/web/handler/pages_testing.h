#pragma once
// For the tests of the trees and of page printing: a base path for the whole
// test process holding the repository's templates and static files, the
// translation files in the process-wide bundle, and small pages of the tests
// below "templates/pages-test/":
//   project-tabs  defines "content" around "tab-content", as a project's tabs do;
//   show          a page: the project's name and description, the project as JSON in a script;
//   failing       a page that writes a paragraph and then reads the name of a null user;
//   functions     one template per template function: "timeago", "markdown", "text", "result".

#include <filesystem>
#include <string>

#include "config/config.h"
#include "platform/i18n/bundle.h"
#include "platform/testutil/testutil.h"

namespace vrn::web::handler::pagetest {

inline void writeTestPages(const platform::testutil::TempDir& dir) {
  dir.Write("templates/pages-test/project-tabs.tmpl",
            R"({{define "content"}}<nav id="project-tabs">{{.Project.Name}}</nav>{{template "tab-content" .}}{{end}})");
  dir.Write("templates/pages-test/show.tmpl", R"({{define "tab-content"}}<section id="page">
<h1>{{.Project.Name}}</h1>{{printMarkdown .Project.Description}}
<script>const project = {{.Project}};</script>
</section>{{end}})");
  dir.Write("templates/pages-test/failing.tmpl",
            R"({{define "tab-content"}}<p id="first-half">A long first half.</p>{{.User.Name}}{{end}})");
  dir.Write("templates/pages-test/functions.tmpl",
            R"({{define "timeago"}}{{provideTimeago .}}{{end}}{{define "markdown"}}{{printMarkdown .}}{{end}})"
            R"({{define "text"}}{{if .Count}}{{T .ID .Data .Count}}{{else if .Data}}{{T .ID .Data}}{{else}}{{T .ID}}{{end}}{{end}})"
            R"({{define "result"}}{{resultName .}}/{{resultColor .}}{{end}})");
}

// Called before anything loads a template.
inline const std::filesystem::path& PageBasePath() {
  static const platform::testutil::TempDir dir;
  static const bool ready = [] {
    platform::testutil::CopyBasePath(dir.Path());
    writeTestPages(dir);
    config::basePath = dir.Path().string();
    for (const char* file : {"en-us.all.json", "de-DE.all.json"}) {
      platform::i18n::Default().LoadTranslationFile(dir.Path() / "static" / "i18n" / file);
    }
    return true;
  }();
  (void)ready;
  return dir.Path();
}

}  // namespace vrn::web::handler::pagetest
