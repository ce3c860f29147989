// Template time of a full page inside a project, as a request spends it: the
// tree built (site frame, project tabs, the page's own file), the entry
// template taken from it and executed with a page context whose list holds
// 20 rows. The repository's frame files are used as they are; the tabs and
// the page are small files of this program. The data is made once, outside
// the timed part, as the handler's reads would make it.

#include <benchmark/benchmark.h>

#include <string>

#include "config/config.h"
#include "domain/system/system.h"
#include "domain/user/user.h"
#include "platform/http/request.h"
#include "platform/i18n/bundle.h"
#include "platform/testutil/testutil.h"
#include "platform/timeutil/time.h"
#include "platform/tmpl/value.h"
#include "web/context/records.h"
#include "web/handler/trees.h"

namespace {

namespace tmpl = vrn::platform::tmpl;
namespace handler = vrn::web::handler;
using vrn::platform::http::Request;
using vrn::platform::timeutil::Time;

constexpr int kRows = 20;

void writePages(const vrn::platform::testutil::TempDir& dir) {
  dir.Write("templates/bench-pages/tabs.tmpl", R"({{define "content"}}<div class="container-xl py-4">
<ul class="nav nav-tabs" id="project-tabs">
  <li class="nav-item"><a class="nav-link active" href="/{{.Owner}}/{{.Project}}/testcases/">{{T "site-name"}}</a></li>
  <li class="nav-item"><a class="nav-link" href="/{{.Owner}}/{{.Project}}/testsequences/">{{.Project}}</a></li>
  <li class="nav-item"><a class="nav-link" href="/{{.Owner}}/{{.Project}}/protocols/">{{.Owner}}</a></li>
</ul>
{{template "tab-content" .}}
</div>{{end}})");
  dir.Write("templates/bench-pages/list.tmpl", R"({{define "tab-content"}}<table class="table" id="cases">
<thead><tr><th>{{T "site-name"}}</th><th>Labels</th><th>Changed</th></tr></thead>
<tbody>
{{- range .Rows}}
<tr data-name="{{.Name}}">
  <td><a href="/{{$.Owner}}/{{$.Project}}/testcases/{{.Name}}">{{.Name}}</a><br><small>{{.Description}}</small></td>
  <td>{{range .Labels}}<span class="badge" data-color="{{.Color}}">{{.Name}}</span> {{end}}</td>
  <td><time class="timeago" datetime="{{provideTimeago .Changed}}">{{provideTimeago .Changed}}</time></td>
</tr>
{{- end}}
</tbody>
</table>
<script type="application/json" id="case-names">{{.Names}}</script>{{end}})");
}

const std::string& basePath() {
  static const vrn::platform::testutil::TempDir dir;
  static const std::string path = [] {
    vrn::platform::testutil::CopyBasePath(dir.Path());
    writePages(dir);
    vrn::platform::i18n::Default().LoadTranslationFile(dir.Path() / "static" / "i18n" / "en-us.all.json");
    return dir.Path().string();
  }();
  return path;
}

// The page context of a visitor on the case list.
struct Page {
  vrn::domain::system::SystemSettings settings;
  tmpl::List rows;
  tmpl::List names;
  tmpl::Map data;
  Page() {
    const tmpl::List labels{tmpl::Value(tmpl::Map{{"Name", "ui"}, {"Color", "#ff0000"}}),
                            tmpl::Value(tmpl::Map{{"Name", "login & <account>"}, {"Color", "#00aa00"}})};
    for (int i = 0; i < kRows; ++i) {
      const std::string name = "Sign in with a \"remembered\" account " + std::to_string(i);
      names.push_back(tmpl::Value(name));
      rows.push_back(tmpl::Value(tmpl::Map{{"Name", tmpl::Value(name)},
                                           {"Description", "Checks that <b>returning</b> users get in at once."},
                                           {"Labels", tmpl::Value(labels)},
                                           {"Changed", tmpl::Value(Time::FromCivil(2026, 3, 1, 14, i, 0, 0, 3600))}}));
    }
    data = tmpl::Map{{"version", "1.6.0-rc4-1"},
                     {"SystemSettings", tmpl::Value::Record(settings)},
                     {"SignedIn", false},
                     {"User", tmpl::Value::Record(static_cast<const vrn::domain::user::User*>(nullptr))},
                     {"Member", false},
                     {"TaskCount", 0},
                     {"Owner", "alice"},
                     {"Project", "Web shop"},
                     {"Rows", tmpl::Value::Ref(rows)},
                     {"Names", tmpl::Value::Ref(names)}};
  }
};

void BM_FramedPageWith20Rows(benchmark::State& state) {
  vrn::config::basePath = basePath();
  const Page page;
  const Request r("GET", "/alice/Web%20shop/testcases/");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const tmpl::Template entry = handler::EntryTemplate(
        handler::GetNoSideBarTree(r).Append("bench-pages/tabs", "bench-pages/list"), handler::kPageEntry);
    std::string out;
    entry.Execute(tmpl::Value::Ref(page.data), out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FramedPageWith20Rows)->Unit(benchmark::kMicrosecond);

// The same page executed on one kept entry: what is left when no tree is
// built, so the difference to the above is the tree's part.
void BM_FramedPageWith20RowsExecutionOnly(benchmark::State& state) {
  vrn::config::basePath = basePath();
  const Page page;
  const Request r("GET", "/alice/Web%20shop/testcases/");
  const tmpl::Template entry = handler::EntryTemplate(
      handler::GetNoSideBarTree(r).Append("bench-pages/tabs", "bench-pages/list"), handler::kPageEntry);
  for (auto _ : state) {
    std::string out;
    entry.Execute(tmpl::Value::Ref(page.data), out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FramedPageWith20RowsExecutionOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
