#pragma once
// The cap on the texts people write in Markdown: descriptions, preconditions,
// the actions and expected results of steps, comments, what a tester noted
// in a run, and project descriptions. Every page that shows such a text
// converts it, with work and memory that grow with the text, so a write
// refuses one longer than util::kMaxMarkdownBytes before anything is stored:
// 413 "Text too long", on the error page (the modal for a fragment request),
// naming the text. The names are texts of ours with numbers at most, since
// the page's message is HTML.

#include <source_location>
#include <string_view>

#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/http/request.h"
#include "web/errors/errors.h"

namespace vrn::web::handler {

// The 413 of a text of so many bytes; what: the text as the message names
// it, "The description".
[[nodiscard]] errors::HandlerError TextTooLong(const platform::http::Request& r, std::string_view what,
                                               std::size_t bytes,
                                               std::source_location caller = std::source_location::current());
// Throws TextTooLong for a text beyond the cap.
void RefuseLongText(const platform::http::Request& r, std::string_view what, std::string_view text,
                    std::source_location caller = std::source_location::current());

// The description, the preconditions and the action and expected result of
// every step; `of` follows each name ("of the test case number 2 of the file").
void RefuseLongTexts(const platform::http::Request& r, const domain::test::CaseVersion& v, std::string_view of = {},
                     std::source_location caller = std::source_location::current());
// The description and the preconditions.
void RefuseLongTexts(const platform::http::Request& r, const domain::test::SequenceVersion& v,
                     std::string_view of = {}, std::source_location caller = std::source_location::current());
// The comment on the run and every step's observed behaviour and comment.
void RefuseLongTexts(const platform::http::Request& r, const domain::test::CaseExecutionProtocol& p,
                     std::source_location caller = std::source_location::current());

}  // namespace vrn::web::handler
