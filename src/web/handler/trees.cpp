#include "web/handler/trees.h"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/color/color.h"
#include "domain/duration/duration.h"
#include "domain/test/result.h"
#include "platform/abort/abort.h"
#include "platform/i18n/bundle.h"
#include "platform/text/text.h"
#include "platform/timeutil/time.h"
#include "platform/tmpl/format.h"
#include "web/context/records.h"
#include "web/handler/duration_text.h"
#include "web/httputil/httputil.h"
#include "web/util/markdown.h"
#include "web/util/rendered.h"

namespace vrn::web::handler {

namespace http = platform::http;
namespace i18n = platform::i18n;
namespace tmpl = platform::tmpl;
using Kind = tmpl::Value::Kind;

namespace {

void wantArgs(std::string_view name, tmpl::Args a, std::size_t want) {
  if (a.size() != want) {
    throw std::invalid_argument(fmt::format("wrong number of args for {}: want {} got {}", name, want, a.size()));
  }
}

const tmpl::Value& wantKind(std::string_view name, const tmpl::Value& v, Kind kind, std::string_view kindName) {
  if (v.kind() != kind) {
    throw std::invalid_argument(fmt::format("{} expects a {}, got {}", name, kindName, v.TypeName()));
  }
  return v;
}

std::string textOf(const tmpl::Value& v) {
  std::string out;
  tmpl::AppendText(v, out);
  return out;
}

// The pages show the same few descriptions, steps and comments over and
// over: the function keeps what it rendered of the texts shown most lately.
tmpl::Value printMarkdown(util::RenderedTexts& rendered, tmpl::Args a) {
  wantArgs("printMarkdown", a, 1);
  return tmpl::HTML{rendered.Get(wantKind("printMarkdown", a[0], Kind::String, "text").AsString())};
}

constexpr std::size_t kRenderedMarkdownBytes = 8 << 20;

// A comment's text is converted while its HTML stays within so many bytes a
// byte of text, and a little more for the shortest ("ok" is 21 bytes of
// HTML): lists of one word a line take 8 bytes a byte, a table whose rows
// hold fewer cells than its head hundreds. So the comments of a page, which
// hold so many bytes of text together at most, make so much HTML at most.
constexpr std::size_t kCommentHTMLPerByte = 12;
constexpr std::size_t kCommentHTMLSlack = 512;
constexpr std::size_t kRenderedCommentBytes = 4 << 20;

std::string commentHTML(std::string_view text) { return util::ParseMarkdownWithin(text, CommentHTMLBound(text.size())); }

tmpl::Value printCommentMarkdown(util::RenderedTexts& rendered, tmpl::Args a) {
  wantArgs("printCommentMarkdown", a, 1);
  return tmpl::HTML{rendered.Get(wantKind("printCommentMarkdown", a[0], Kind::String, "text").AsString())};
}

// Plain text, which the template escapes where it puts it.
tmpl::Value plainMarkdown(tmpl::Args a) {
  wantArgs("plainMarkdown", a, 1);
  return tmpl::Value(util::CutMarkdown(wantKind("plainMarkdown", a[0], Kind::String, "text").AsString()));
}

int64_t wholeNumber(const tmpl::Value& v) { return wantKind("duration", v, Kind::Int, "whole number").AsInt(); }

const domain::duration::Duration& durationOf(std::string_view name, const tmpl::Value& v) {
  const auto* d = v.As<domain::duration::Duration>();
  if (!d) throw std::invalid_argument(fmt::format("{} expects a duration, got {}", name, v.TypeName()));
  return *d;
}

tmpl::Value durationText(const domain::duration::Duration::HHMMSS& parts, FinestUnit finest) {
  const i18n::Bundle& bundle = i18n::Default();
  const std::string h = bundle.Translate(i18n::kEnglish, "hours-short");
  const std::string m = bundle.Translate(i18n::kEnglish, "minutes-short");
  const std::string s = bundle.Translate(i18n::kEnglish, "seconds-short");
  return tmpl::Value(DurationText(parts.Hours, parts.Minutes, parts.Seconds, {h, m, s}, finest));
}

// duration D, or duration HOURS MINUTES [SECONDS]: an estimate.
tmpl::Value duration(tmpl::Args a) {
  domain::duration::Duration::HHMMSS parts{};
  if (a.size() == 1) {
    parts = durationOf("duration", a[0]).ConvertToHHMMSS();
  } else if (a.size() == 2 || a.size() == 3) {
    parts = {wholeNumber(a[0]), wholeNumber(a[1]), a.size() == 3 ? wholeNumber(a[2]) : 0};
  } else {
    throw std::invalid_argument(fmt::format("wrong number of args for duration: want 1 to 3 got {}", a.size()));
  }
  return durationText(parts, FinestUnit::Minutes);
}

// neededTime D: the time a run or a step of it needed.
tmpl::Value neededTime(tmpl::Args a) {
  wantArgs("neededTime", a, 1);
  return durationText(durationOf("neededTime", a[0]).ConvertToHHMMSS(), FinestUnit::Seconds);
}

// "2018-03-01T12:30:00+0000"
void provideTimeago(tmpl::Args a, std::string& out) {
  wantArgs("provideTimeago", a, 1);
  const platform::timeutil::Time t = wantKind("provideTimeago", a[0], Kind::Time, "time").AsTime();
  char date[19];
  if (t.WriteDateTimeUTC(date)) {
    date[10] = 'T';
    out.append(date, sizeof date);
  } else {
    std::string wide = t.DateTimeUTC();  // a year beyond four digits
    wide[10] = 'T';
    out += wide;
  }
  out += "+0000";
}

domain::test::Result resultOf(std::string_view name, tmpl::Args a) {
  wantArgs(name, a, 1);
  return static_cast<domain::test::Result>(wantKind(name, a[0], Kind::Int, "result").AsInt());
}

tmpl::Value resultName(tmpl::Args a) {
  const domain::test::Result r = resultOf("resultName", a);
  if (const std::string_view name = domain::test::PrettyName(r); !name.empty()) return tmpl::Value::Ref(name);
  return tmpl::Value(domain::test::PrettyString(r));
}

// The Bootstrap colour that marks the result, for classes such as "text-bg-…".
tmpl::Value resultColor(tmpl::Args a) {
  switch (resultOf("resultColor", a)) {
    case domain::test::Pass: return tmpl::Value::Ref("success");
    case domain::test::PartiallySuccessful: return tmpl::Value::Ref("warning");
    case domain::test::Fail: return tmpl::Value::Ref("danger");
    case domain::test::NotApplicable: return tmpl::Value::Ref("info");
    default: return tmpl::Value::Ref("secondary");
  }
}

// labelClass COLOUR: the classes of a label's badge, its colour
// ("vrn-label-ff0000", static/css/project.css) and the text that reads on
// it (domain/color's TextOn). Only the colours the label dialog offers have
// a background of their own; any other (none, or one that an import wrote)
// draws as the plain badge, whose text reads on its grey, and so takes no
// shade that was chosen for a colour not drawn.
// Written where it stands: lists draw a badge a row.
void labelClass(tmpl::Args a, std::string& out) {
  wantArgs("labelClass", a, 1);
  const std::string_view colour = wantKind("labelClass", a[0], Kind::String, "colour").AsString();
  out += "vrn-label";
  const std::optional<std::string_view> drawn = domain::color::OfferedColor(colour);
  if (!drawn) return;
  const bool dark = domain::color::TextOn(*drawn) == domain::color::TextShade::Dark;
  out += " vrn-label-";
  out += *drawn;
  out += dark ? " vrn-label-dark" : " vrn-label-light";
}

// T id [data map] [count]: a map fills the text's {{.Name}} places, a number
// (or a number's text) picks the plural form.
tmpl::Value translate(tmpl::Args a) {
  if (a.empty()) throw std::invalid_argument("wrong number of args for T: want at least 1 got 0");
  const std::string_view id = wantKind("T", a[0], Kind::String, "message id").AsString();
  const i18n::Bundle& bundle = i18n::Default();
  // Most texts name no data: they are read in place, as the bundle is not
  // loaded again while pages are built.
  if (a.size() == 1)
    if (const std::string* text = bundle.PlainText(i18n::kEnglish, id)) return tmpl::Value::Ref(*text);
  i18n::Data data;
  std::optional<std::string> count;
  for (const tmpl::Value& arg : a.subspan(1)) {
    if (arg.kind() == Kind::Map) {
      for (const auto& [k, v] : arg.AsMap()) data.insert_or_assign(k, textOf(v));
    } else if (!count && (arg.kind() == Kind::Int || arg.kind() == Kind::Double || arg.kind() == Kind::String)) {
      count = textOf(arg);
    } else {
      throw std::invalid_argument(fmt::format("T takes a map of data and one count, got {}", arg.TypeName()));
    }
  }
  return tmpl::Value(count ? bundle.TranslatePlural(i18n::kEnglish, id, *count, std::move(data))
                           : bundle.Translate(i18n::kEnglish, id, data));
}

const templates::SharedFuncs& templateFunctions() {
  static const templates::SharedFuncs funcs = std::make_shared<const tmpl::FuncMap>(tmpl::FuncMap{
      {"printMarkdown",
       [rendered = std::make_shared<util::RenderedTexts>(util::ParseMarkdown, kRenderedMarkdownBytes)](
           tmpl::Args a) { return printMarkdown(*rendered, a); }},
      {"printCommentMarkdown",
       [rendered = std::make_shared<util::RenderedTexts>(commentHTML, kRenderedCommentBytes)](tmpl::Args a) {
         return printCommentMarkdown(*rendered, a);
       }},
      {"plainMarkdown", plainMarkdown},
      {"duration", duration},
      {"neededTime", neededTime},
      {"provideTimeago", tmpl::Text(provideTimeago)},
      // The bundle is filled during start-up and only read afterwards: a
      // text of a literal id is looked up once per set.
      {"T", tmpl::Constant(translate)},
      {"resultName", resultName},
      {"resultColor", resultColor},
      {"labelClass", tmpl::Text(labelClass)},
  });
  return funcs;
}

templates::LoadedTemplate withSiteFrame(const http::Request& r) {
  return GetBaseTree(r)
      .Append("static/header", "static/navbar", "static/footer")
      .Append("modal/sign-in", "modal/leave-page");
}

}  // namespace

std::size_t CommentHTMLBound(std::size_t textBytes) { return kCommentHTMLPerByte * textBytes + kCommentHTMLSlack; }

templates::LoadedTemplate GetBaseTree(const http::Request&) { return templates::Load().Funcs(templateFunctions()); }

templates::LoadedTemplate GetSideBarTree(const http::Request& r) {
  return withSiteFrame(r).Append("static/content-sidebar", "explore/menu-explore");
}

templates::LoadedTemplate GetNoSideBarTree(const http::Request& r) {
  return withSiteFrame(r).Append("static/content-no-sidebar");
}

templates::LoadedTemplate GetPrintTree(const http::Request& r) {
  return GetBaseTree(r)
      .Append("static/header-print", "static/navbar-print", "static/footer-print")
      .Append("static/content-print");
}

tmpl::Template EntryTemplate(const templates::LoadedTemplate& tree, std::string_view name) {
  const tmpl::Set set = tree.Get();
  std::optional<tmpl::Template> entry = set.Lookup(name);
  if (!entry) {
    platform::abort::Throw(
        fmt::format("The page's templates define no template {}: {}", platform::text::Quote(name), set.DebugString()));
  }
  return *std::move(entry);
}

tmpl::Template PageTemplate(const http::Request& r, Frame frame, std::initializer_list<std::string_view> files) {
  return httputil::IsFragmentRequest(r) ? PieceTemplate(r, kFragmentEntry, files) : FullPageTemplate(r, frame, files);
}

tmpl::Template FullPageTemplate(const http::Request& r, Frame frame, std::initializer_list<std::string_view> files) {
  templates::LoadedTemplate tree = frame == Frame::Print     ? GetPrintTree(r)
                                   : frame == Frame::SideBar ? GetSideBarTree(r)
                                                             : GetNoSideBarTree(r);
  if (frame == Frame::Project) tree.Append(kProjectTabs);
  for (std::string_view file : files) tree.Append(file);
  return EntryTemplate(tree, frame == Frame::Print ? kPrintEntry : kPageEntry);
}

tmpl::Template PieceTemplate(const http::Request& r, std::string_view entry,
                             std::initializer_list<std::string_view> files) {
  templates::LoadedTemplate tree = GetBaseTree(r);
  for (std::string_view file : files) tree.Append(file);
  return EntryTemplate(tree, entry);
}

}  // namespace vrn::web::handler
