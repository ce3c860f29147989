// Work and memory of the built server for texts sent to be rendered: vrn
// starts on 127.0.0.1 with a copy of the runtime folders and a temporary
// data directory, pinned to the given cores, and anonymous clients post to
// /markdown
//  1. one form body of 32 MiB of "*a* " (the body limit), the text the
//     converter spends most memory on;
//  2. two form bodies of 28 MB of links at once;
//  3. a text of "*a* " at the cap of written texts (64 KiB), the worst text
//     that is converted, five times one after the other;
//  4. a typical text of about 20 KiB (headings, lists, a table, links), five
//     times.
// Prints each answer's status and time, the peak resident memory during each
// and the memory 10 s after, against idle.
//
//   bench_server_texts [--cores=LIST] [vrn binary, default the one built beside it]
//
// Budgets: RSS under 120 MB under any of them; back within 20% of idle 10 s
// after each.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "post.h"
#include "rss.h"
#include "started.h"

namespace {

using namespace std::chrono_literals;
using vrn::bench::PeakWatch;
using vrn::bench::RSSOf;

std::string mb(std::size_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

std::string againstIdle(std::size_t now, std::size_t idle) {
  return fmt::format("{} ({:+.0f}% of idle)", mb(now),
                     100.0 * (static_cast<double>(now) - static_cast<double>(idle)) / static_cast<double>(idle));
}

// "text=" and the unit, written as a form writes it, repeated up to bytes.
std::string formOf(std::string_view unit, std::size_t bytes) {
  std::string body = "text=";
  body.reserve(bytes);
  while (body.size() + unit.size() <= bytes) body += unit;
  return body;
}

vrn::bench::Posted post(int port, const std::string& body) {
  return vrn::bench::PostForm(port, "/markdown", body, false);
}

// About 20 KiB of the Markdown that test cases hold.
std::string typicalText() {
  std::string md;
  for (int i = 0; md.size() < 20 * 1024; ++i) {
    const std::string n = std::to_string(i);
    md += "## Step group " + n + " {#group-" + n + "}\n\n";
    md += "Open the **settings** page, choose *Network* and check that the value of `timeout` is kept. See "
          "http://example.org/docs/" + n + " and the [manual](https://example.org/manual#s" + n + ").\n\n";
    md += "1. Start the system under test\n2. Log in as <b>admin</b>\n   - check the banner\n\n";
    md += "| Input | Expected |\n|:------|---------:|\n| `a` | accepted |\n| `b` | refused |\n\n";
  }
  std::string form = "text=";
  for (const unsigned char c : md) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      form += static_cast<char>(c);
    } else {
      form += fmt::format("%{:02X}", c);
    }
  }
  return form;
}

// Runs the posts at once, count times in a row; the peak is that of all.
void measure(const std::string& what, int pid, int port, const std::vector<const std::string*>& bodies, int times,
             std::size_t idle) {
  PeakWatch watch(pid);
  std::vector<vrn::bench::Posted> answers;
  std::mutex mu;
  for (int round = 0; round < times; ++round) {
    std::vector<std::thread> posters;
    for (const std::string* body : bodies) {
      posters.emplace_back([&, body] {
        const vrn::bench::Posted a = post(port, *body);
        std::lock_guard lock(mu);
        answers.push_back(a);
      });
    }
    for (auto& t : posters) t.join();
  }
  const std::size_t peak = watch.Stop();
  std::vector<double> seconds;
  std::string statuses;
  for (const vrn::bench::Posted& a : answers) {
    seconds.push_back(a.seconds);
    if (statuses.find(std::to_string(a.status)) == std::string::npos) {
      statuses += (statuses.empty() ? "" : ", ") + std::to_string(a.status);
    }
  }
  std::sort(seconds.begin(), seconds.end());
  std::this_thread::sleep_for(10s);
  std::cout << fmt::format("{}: answered {} in {:.3f} s (median of {}), peak {} (budget 120 MB), 10 s after {} "
                           "(budget +20%)",
                           what, statuses, seconds[seconds.size() / 2], seconds.size(), mb(peak),
                           againstIdle(RSSOf(pid), idle))
            << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cores = "0-1";
  std::string binary = VRN_BINARY;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--cores=")) {
      cores = arg.substr(8);
    } else {
      binary = arg;
    }
  }
  const vrn::bench::StartedVrn vrn(binary, {"/usr/bin/taskset", "-c", cores});
  if (!vrn.Started()) return 1;
  const int port = vrn.Port();
  const std::string typical = typicalText();
  post(port, typical);  // what is made on first use is there
  std::this_thread::sleep_for(3s);
  const std::size_t idle = RSSOf(vrn.Pid());
  std::cout << fmt::format("vrn on cores {}, idle {}", cores, mb(idle)) << std::endl;

  const std::string emphasis = formOf("*a*+", std::size_t{32} << 20);
  measure("one post of 32 MiB of \"*a* \"", vrn.Pid(), port, {&emphasis}, 1, idle);
  const std::string links = formOf("%5Ba%5D(http%3A%2F%2Fa.b)+", 28'000'000);
  measure("two posts of 28 MB of links at once", vrn.Pid(), port, {&links, &links}, 1, idle);
  const std::string atTheCap = formOf("*a*+", 5 + (std::size_t{64} << 10));
  measure("a text of 64 KiB of \"*a* \", five times", vrn.Pid(), port, {&atTheCap}, 5, idle);
  measure("a typical text of 20 KiB, five times", vrn.Pid(), port, {&typical}, 5, idle);
  return 0;
}
