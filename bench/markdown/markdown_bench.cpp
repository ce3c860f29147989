// Throughput of the Markdown conversions of a page, of the worst texts at
// the cap of written texts, of the sanitiser on hostile HTML and of the
// image search, in MB/s of input.
#include <benchmark/benchmark.h>

#include <string>

#include "web/util/images.h"
#include "web/util/markdown.h"
#include "web/util/sanitize.h"

namespace {

// About 20 KiB of the Markdown that test cases hold: headings, lists, a
// table, links and some inline HTML.
std::string pageMarkdown() {
  std::string md;
  for (int i = 0; md.size() < 20 * 1024; ++i) {
    const std::string n = std::to_string(i);
    md += "## Step group " + n + " {#group-" + n + "}\n\n";
    md += "Open the **settings** page, choose *Network* and check that the value of `timeout` is kept. "
          "See http://example.org/docs/" + n + " and the [manual](https://example.org/manual#s" + n + ").\n\n";
    md += "1. Start the system under test\n2. Log in as <b>admin</b>\n   - check the banner\n"
          "   - check the ~~old~~ new logo\n3. Sign out\n\n";
    md += "| Input | Expected | Note |\n|:------|:--------:|-----:|\n| `a` | accepted | <i>none</i> |\n"
          "| `b` | refused | see above |\n\n";
    md += "> A quote with a hard break\\\n> and a second line.\n\n";
  }
  return md;
}

// About 100 KiB of HTML made of the usual attacks on sanitisers.
std::string hostileHTML() {
  const std::string pieces[] = {
      "<script>alert(1)</script>",
      "<img src=x onerror=alert(1)>",
      "<a href=\"JaVaScRiPt:alert(1)\">x</a>",
      "<a href=\"&#106;avascript:alert(1)\">y</a>",
      "<a href=\"java\tscript:alert(1)\">z</a>",
      "<svg><script>alert(1)</script><circle onload=alert(1)/></svg>",
      "<math><mi xlink:href=\"javascript:alert(1)\">m</mi></math>",
      "<table><math><td><mi><select></table>",
      "<p class=\"m-0 evil\" style=\"x:y\">text</p>",
      "<scr<script>ipt>alert(1)</script>",
      "<!-- comment --><![CDATA[cdata]]>",
      "<b><i>mis</b>nested</i>",
      "<div><span>unclosed",
      "<iframe src=\"http://evil\"></iframe>",
      "<form action=\"x\"><input name=a></form>",
      "<a href=\"data:text/html;base64,PHNjcmlwdD4=\">d</a>",
      "<p>plain <strong>text</strong> &amp; <a href=\"/ok\">link</a></p>",
  };
  std::string html;
  for (int i = 0; html.size() < 100 * 1024; ++i) html += pieces[i % std::size(pieces)];
  return html;
}

void setRate(benchmark::State& state, std::size_t bytes) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ParseMarkdown(benchmark::State& state) {
  vrn::web::util::InitMarkdown();
  const std::string md = pageMarkdown();
  for (auto _ : state) benchmark::DoNotOptimize(vrn::web::util::ParseMarkdown(md));
  setRate(state, md.size());
}
BENCHMARK(BM_ParseMarkdown)->Unit(benchmark::kMillisecond);

void BM_SanitizeHostile(benchmark::State& state) {
  vrn::web::util::InitMarkdown();
  const std::string html = hostileHTML();
  for (auto _ : state) benchmark::DoNotOptimize(vrn::web::util::Sanitize(html));
  setRate(state, html.size());
}
BENCHMARK(BM_SanitizeHostile)->Unit(benchmark::kMillisecond);

// The plain text of a page's Markdown, as the protocol PDF takes it.
void BM_CutMarkdown(benchmark::State& state) {
  vrn::web::util::InitMarkdown();
  const std::string md = pageMarkdown();
  for (auto _ : state) benchmark::DoNotOptimize(vrn::web::util::CutMarkdown(md));
  setRate(state, md.size());
}
BENCHMARK(BM_CutMarkdown)->Unit(benchmark::kMillisecond);

// The texts that cost the converter most for their length, at the cap of
// written texts (64 KiB): emphasis, nested quotes and links.
void BM_ParseMarkdownWorstAtTheCap(benchmark::State& state) {
  vrn::web::util::InitMarkdown();
  const std::string units[] = {"*a* ", ">", "[a](b) "};
  const std::string unit = units[state.range(0)];
  std::string md;
  while (md.size() + unit.size() <= std::size_t{64} << 10) md += unit;
  for (auto _ : state) benchmark::DoNotOptimize(vrn::web::util::ParseMarkdown(md));
  state.SetLabel(unit);
  setRate(state, md.size());
}
BENCHMARK(BM_ParseMarkdownWorstAtTheCap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The image targets of 64 KiB of "![" on one line, which hold none.
void BM_ImagesOfALineWithout(benchmark::State& state) {
  std::string md;
  while (md.size() < std::size_t{64} << 10) md += "![";
  for (auto _ : state) benchmark::DoNotOptimize(vrn::web::util::GetImagesFromMarkdown(md));
  setRate(state, md.size());
}
BENCHMARK(BM_ImagesOfALineWithout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
