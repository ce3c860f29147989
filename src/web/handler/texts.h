#pragma once
// The caps on what people write, checked before anything is stored.
//
// The texts written in Markdown (descriptions, preconditions, the actions
// and expected results of steps, comments, what a tester noted in a run,
// and project descriptions): every page that shows such a text converts it,
// with work and memory that grow with the text, so a write refuses one
// longer than util::kMaxMarkdownBytes. The plain texts have caps of their
// own, fitted to where they are shown. A text beyond its cap is answered
// 413 "Text too long", on the error page (the modal for a fragment
// request), naming the text. The names are texts of ours with numbers at
// most, since the page's message is HTML.
//
// A test's pages load the test whole, every version with all its texts, and
// show one version's texts converted, so a version is capped in all too
// (its texts, steps and preconditions; a sequence version its texts,
// preconditions and the cases it lists), and so are all versions of a test
// together: 413 "Test too large". A test stored beyond these caps before
// they were there stays as it is, readable and deletable; a write that
// adds a version checks what it adds, and a duplicate what it copies.

#include <cstddef>
#include <map>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "domain/project/project.h"
#include "domain/test/protocol.h"
#include "domain/test/test.h"
#include "platform/http/request.h"
#include "web/errors/errors.h"
#include "web/util/markdown.h"

namespace vrn::web::handler {

// A cap of one kind of text: its bytes, and how the refusal names the kind.
struct TextCap {
  std::size_t bytes;
  std::string_view kind;  // "a text"
};
// Markdown.
inline constexpr TextCap kMarkdownText{util::kMaxMarkdownBytes, "a text"};
// Shown on the test's page and, for every version, on its history.
inline constexpr TextCap kCommitMessage{std::size_t{4} << 10, "a commit message"};
// The tooltip of a label, on every test of a list that carries it.
inline constexpr TextCap kLabelDescription{256, "a label description"};
// A paragraph of the list of groups.
inline constexpr TextCap kGroupDescription{std::size_t{1} << 10, "a group description"};

// One version of a test case: its description, preconditions and the
// actions and expected results of its steps together, and the number of
// its steps and of its preconditions; a sequence version's description and
// preconditions together, and the number of its preconditions and of the
// cases it lists (a listed case counts as often as it is listed).
inline constexpr std::size_t kMaxVersionTextBytes = std::size_t{512} << 10;
inline constexpr std::size_t kMaxSteps = 1000;
inline constexpr std::size_t kMaxPreconditions = 100;
inline constexpr std::size_t kMaxSequenceCases = 100;
// All versions of one test together: the texts above and the commit
// messages. A page of the test holds them all, some three times their
// bytes, besides the HTML of the version it shows.
inline constexpr std::size_t kMaxTestTextBytes = std::size_t{4} << 20;

// The 413 of a text of so many bytes; what: the text as the message names
// it, "The description".
[[nodiscard]] errors::HandlerError TextTooLong(const platform::http::Request& r, std::string_view what,
                                               std::size_t bytes, TextCap cap = kMarkdownText,
                                               std::source_location caller = std::source_location::current());
// Throws TextTooLong for a text beyond the cap.
void RefuseLongText(const platform::http::Request& r, std::string_view what, std::string_view text,
                    std::source_location caller = std::source_location::current());
void RefuseLongText(const platform::http::Request& r, std::string_view what, std::string_view text, TextCap cap,
                    std::source_location caller = std::source_location::current());

// How a refusal names a version besides its texts: as the one of the test
// of that number in an imported file ("The description of the test case
// number 2 of the file"), or by its number, as a duplicate copies it ("The
// description of version 3"); by neither when both are 0.
struct VersionNaming {
  std::size_t numberInFile = 0;
  int version = 0;
};

// What a version may hold, one text at a time and in all (see above).
void RefuseLongTexts(const platform::http::Request& r, const domain::test::CaseVersion& v, VersionNaming naming = {},
                     std::source_location caller = std::source_location::current());
void RefuseLongTexts(const platform::http::Request& r, const domain::test::SequenceVersion& v,
                     VersionNaming naming = {}, std::source_location caller = std::source_location::current());
// A sequence version that lists so many cases, before they are loaded.
void RefuseManyCases(const platform::http::Request& r, std::size_t cases, VersionNaming naming = {},
                     std::source_location caller = std::source_location::current());
// All versions of the test together.
void RefuseLargeTest(const platform::http::Request& r, const domain::test::Case& c,
                     std::source_location caller = std::source_location::current());
void RefuseLargeTest(const platform::http::Request& r, const domain::test::Sequence& s,
                     std::source_location caller = std::source_location::current());
// The labels that a write stores: the name of each (the "Invalid name" of a
// name beyond its length) and its description. A label stored as it is
// already (the same name, or the same name and description) is not looked
// at again, so that a project that holds one from before the caps can go
// on saving its labels.
void RefuseLongLabels(const platform::http::Request& r, const std::vector<domain::project::Label>& labels,
                      const std::vector<domain::project::Label>& stored,
                      std::source_location caller = std::source_location::current());
// The names of the SUT versions and variants that a write stores, but those
// stored already.
void RefuseLongVersionNames(const std::map<std::string, domain::project::Version>& versions,
                            const std::map<std::string, domain::project::Version>& stored);

// The comment on the run and every step's observed behaviour and comment.
void RefuseLongTexts(const platform::http::Request& r, const domain::test::CaseExecutionProtocol& p,
                     std::source_location caller = std::source_location::current());

}  // namespace vrn::web::handler
