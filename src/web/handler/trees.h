#pragma once
// The template trees that pages are built from, and how a page names its
// files once and lets its frame add the rest:
//
//   // by the request's "fragment" field, the page's content alone (entry
//   // "tab-content"), or the full page: the frame, the project's tabs and
//   // the page's files (entry "header")
//   auto page = handler::PageTemplate(r, handler::Frame::Project, {"tab-project/testcases/show"});
//   handler::PrintTmpl(ctx, page, w, r);
//
// Page handlers reach these through handler::Page (handler.h).
//
// Every tree is a new handle per call on the base tree; trees of the same
// files share one executable set (templates.h). The base tree carries the
// template functions:
//   printMarkdown  Markdown text to sanitised HTML, written unescaped;
//   printCommentMarkdown  the same for a comment's text, whose HTML may
//                  be some 12 times longer than the text at most
//                  (CommentHTMLBound): a text that would convert to more
//                  is shown as written;
//   plainMarkdown  Markdown text as plain text (util::CutMarkdown), escaped
//                  where it stands, for places that show a short text such
//                  as a card's line;
//   duration       an estimated span of time as people read it, "1 h 15 min"
//                  (duration_text.h): of a duration, or of its whole hours,
//                  minutes and, when given, seconds; no time reads "0 min";
//   neededTime     the time a run or a step needed, as duration writes it,
//                  but measured to the second: no time reads "0 s";
//   provideTimeago a time as UTC, "2018-03-01T12:30:00+0000";
//   T              the English text of a message id ("en-US", whatever the
//                  request asks for); further arguments may be a map of data
//                  for the text and one count that picks its plural form;
//   resultName     a result (its number) as people read it, "Partially successful";
//   resultColor    the Bootstrap colour of a result: "success" (pass),
//                  "warning" (partially), "danger" (fail), "info" (not
//                  applicable), "secondary" (not assessed), as in "text-bg-{{resultColor .Result}}";
//   labelClass     the classes of a label of a colour: "vrn-label", its
//                  colour's class and that of the text that reads on it
//                  ("vrn-label vrn-label-ff0000 vrn-label-dark"), as in
//                  "badge {{labelClass .Color}}"; every label is drawn so.
// The frame files define the entry templates "header" and "header-print"
// and call the page's "tab-content".

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "platform/http/request.h"
#include "platform/tmpl/set.h"
#include "web/templates/templates.h"

namespace vrn::web::handler {

// The entry template of a full page, of a print view and of a fragment.
inline constexpr std::string_view kPageEntry = "header";
inline constexpr std::string_view kPrintEntry = "header-print";
inline constexpr std::string_view kFragmentEntry = "tab-content";

// The most bytes of HTML that printCommentMarkdown makes of a comment's
// text of so many bytes, converted; beyond, the text is shown as written.
std::size_t CommentHTMLBound(std::size_t textBytes);

// A new, empty set with the template functions. The request is not read by
// this nor by the other trees.
templates::LoadedTemplate GetBaseTree(const platform::http::Request& r);
// The base tree with the site frame: header, navbar, footer, the sign-in
// dialog, and the content beside the explore menu.
templates::LoadedTemplate GetSideBarTree(const platform::http::Request& r);
// The same with the content across the full width.
templates::LoadedTemplate GetNoSideBarTree(const platform::http::Request& r);
// The base tree with the print frame.
templates::LoadedTemplate GetPrintTree(const platform::http::Request& r);

// The named template of an executable copy of the tree. A tree whose files
// do not define it is a programming error: the thread of execution aborts.
platform::tmpl::Template EntryTemplate(const templates::LoadedTemplate& tree, std::string_view name);

// Builds every frame's tree and looks up its entry template once, so that a
// frame file that is missing, does not parse or lacks its entry is found at
// start-up rather than by every page. Aborts as the trees do.
void LoadFrames();

// The frame a full page is built in. Project is the no-sidebar frame with
// the project's header and tabs (kProjectTabs) around the page.
enum class Frame { NoSideBar, SideBar, Print, Project };

// The file of the project's header and tabs that Frame::Project adds.
inline constexpr std::string_view kProjectTabs = "tab-project/content-project-tabs";

// The page as the request asks for it, from the page's own files, named
// once. A fragment request (its "fragment" field is true) gets the base
// tree with the files and the entry "tab-content": no frame, no project
// tabs. Any other request gets the frame's tree (for Frame::Project the
// no-sidebar tree and kProjectTabs) with the files and the entry "header",
// or "header-print" in the print frame.
platform::tmpl::Template PageTemplate(const platform::http::Request& r, Frame frame,
                                      std::initializer_list<std::string_view> files);

// The full page of the files in the frame whatever the request asks, for
// the pages that have no fragment form.
platform::tmpl::Template FullPageTemplate(const platform::http::Request& r, Frame frame,
                                          std::initializer_list<std::string_view> files);

// A piece that a page loads into itself, such as one tab of the settings:
// the base tree with the files, from the named entry.
platform::tmpl::Template PieceTemplate(const platform::http::Request& r, std::string_view entry,
                                       std::initializer_list<std::string_view> files);

}  // namespace vrn::web::handler
