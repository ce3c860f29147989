/*
 * Measures written texts and counts against their caps and throws at the first one beyond; a check
 * that returns has found nothing to refuse. A version is checked from its counts over its single
 * texts to its total, so the loops over texts run on lists of bounded length and the message names
 * the narrowest cause. Which words the subject, single texts end in TextTooLong, and counts and
 * totals end in refuseTest. The caller's source location is handed down to the error, so it points
 * at the code that asked for the check. Sizes are bytes, not characters.
 */
#include "web/handler/texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "domain/id/names.h"
#include "web/errors/errors.h"
#include "web/util/markdown.h"

namespace vrn::web::handler {

namespace http = platform::http;
namespace test = domain::test;

namespace {

// How a refusal names the test of a version, and a text of it.
class Which {
 public:
  Which(std::string_view kind, VersionNaming naming) : kind_(kind), naming_(naming) {}

  // "The test case", "The test case number 2 of the file", "Version 3 of the test case".
  std::string Test() const {
    // Both numbers may be set: version 3 with number 2 gives "Version 3 of the test case number 2
    // of the file", since test() adds the number in the file.
    if (naming_.version != 0) return fmt::format("Version {} of the {}", naming_.version, test());
    return "The " + test();
  }
  // "of the test case", "of the test case number 2 of the file", "of version 3 of the test case".
  std::string Of() const {
    if (naming_.version != 0) return fmt::format("of version {} of the {}", naming_.version, test());
    return "of the " + test();
  }
  // "The description", "The description of the test case number 2 of the
  // file", "The description of version 3".
  std::string Text(std::string_view what) const {
    // The version number wins and leaves out the number in the file; with both 0 the text stands
    // alone.
    if (naming_.version != 0) return fmt::format("{} of version {}", what, naming_.version);
    if (naming_.numberInFile == 0) return std::string(what);
    return fmt::format("{} {}", what, Of());
  }

 private:
  std::string test() const {
    if (naming_.numberInFile == 0) return std::string(kind_);
    return fmt::format("{} number {} of the file", kind_, naming_.numberInFile);
  }

  // A view, not a copy: the callers here pass string literals, which outlive the object.
  std::string_view kind_;
  VersionNaming naming_;
};

// "65536 (64 KiB)", "1048576 (1 MiB)", "256".
std::string bytesText(std::size_t bytes) {
  // MiB has to be tried first, because a whole number of MiB is a whole number of KiB too: 1048576
  // would come out as 1024 KiB. A figure that is whole in neither, such as 1500, is written bare.
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) {
    return fmt::format("{} ({} MiB)", bytes, bytes >> 20);
  }
  if (bytes >= (std::size_t{1} << 10) && bytes % (std::size_t{1} << 10) == 0) {
    return fmt::format("{} ({} KiB)", bytes, bytes >> 10);
  }
  return std::to_string(bytes);
}

// The 413 "Test too large" with its message; log names the figure.
[[noreturn]] void refuseTest(const http::Request& r, const std::string& message, const std::string& log,
                             std::source_location caller) {
  // The message becomes HTML on the error page, so the functions below build it from fixed words
  // and numbers, not from the client's text.
  throw errors::ConstructStd(413, "Test too large", message, &r).WithLog(log).WithStackTrace(2, caller).Finish();
}

// What a version counts: "has 1001 steps", "may have"; "lists 201 test cases", "may list".
struct Counted {
  // The plural always fits, since a refused count lies above a cap of 100 or more.
  std::string_view things, has, mayHave;
};
constexpr Counted kSteps{"steps", "has", "have"};
constexpr Counted kPreconditionsCounted{"preconditions", "has", "have"};
constexpr Counted kListedCases{"test cases", "lists", "list"};

// A count at the cap passes: 1000 steps return at once, 1001 are refused with both numbers in the
// message and the advice at its end.
void refuseCount(const http::Request& r, const std::string& subject, Counted what, std::size_t count, std::size_t max,
                 std::string_view advice, std::source_location caller) {
  if (count <= max) return;
  const std::string_view things = what.things;
  refuseTest(r,
             fmt::format("{} {} {} {}, and a version may {} at most {}. {}", subject, what.has, count, things,
                         what.mayHave, max, advice),
             fmt::format("The client sent a version with {} {}, beyond the cap of {}.", count, things, max), caller);
}

std::size_t textBytes(const std::vector<test::Precondition>& preconditions) {
  std::size_t n = 0;
  for (const auto& p : preconditions) n += p.Content.size();
  return n;
}

// The texts that a version holds, its commit message left out.
std::size_t textBytes(const test::CaseVersion& v) {
  // A description of 3 bytes, a precondition of 4 and one step of 2 and 4 bytes give 13.
  std::size_t n = v.Description.size() + textBytes(v.Preconditions);
  for (const auto& s : v.Steps) n += s.Action.size() + s.ExpectedResult.size();
  return n;
}
// The listed cases add nothing to the sum; they are limited by their number alone.
std::size_t textBytes(const test::SequenceVersion& v) { return v.Description.size() + textBytes(v.Preconditions); }

// Needed besides the caps on single texts and counts: 1000 steps with two texts of 64 KiB each
// would pass those and still come to 125 MiB.
void refuseVersionTotal(const http::Request& r, const Which& which, std::size_t bytes, std::source_location caller) {
  if (bytes <= kMaxVersionTextBytes) return;
  refuseTest(r,
             fmt::format("The texts {} hold {} bytes in all, and a version may hold at most {}. Please shorten "
                         "them.",
                         which.Of(), bytes, bytesText(kMaxVersionTextBytes)),
             fmt::format("The client sent a version whose texts hold {} bytes, beyond the cap of {}.", bytes,
                         kMaxVersionTextBytes),
             caller);
}

void refusePreconditions(const http::Request& r, const std::vector<test::Precondition>& preconditions,
                         const Which& which, std::source_location caller) {
  // Counted before the loop, so that at most 100 texts are looked at, numbered from 1 in the
  // message.
  refuseCount(r, which.Test(), kPreconditionsCounted, preconditions.size(), kMaxPreconditions,
              "Please keep fewer of them.", caller);
  for (std::size_t i = 0; i < preconditions.size(); ++i) {
    RefuseLongText(r, which.Text(fmt::format("Precondition {}", i + 1)), preconditions[i].Content, caller);
  }
}

template <class Version>
std::size_t historyBytes(const std::vector<Version>& versions) {
  std::size_t n = 0;
  // The overload of textBytes follows from the version's type. It leaves the commit message out,
  // so the message is added here and counts towards the whole test only.
  for (const Version& v : versions) n += textBytes(v) + v.Message.size();
  return n;
}

// The sum covers the versions in the test as it is handed over, so a version about to be added
// counts only if it is in there already.
void refuseHistory(const http::Request& r, std::string_view kind, std::size_t bytes, std::source_location caller) {
  if (bytes <= kMaxTestTextBytes) return;
  refuseTest(r,
             fmt::format("The versions of the {} would hold {} bytes of text in all, and a test may hold at most {} "
                         "in all its versions. Please make a new {} for further changes.",
                         kind, bytes, bytesText(kMaxTestTextBytes), kind),
             fmt::format("The versions of a test would hold {} bytes of text, beyond the cap of {}.", bytes,
                         kMaxTestTextBytes),
             caller);
}

}  // namespace

// Builds the error without throwing it and takes a size instead of a text, so it also serves a
// caller that knows only how long something is.
errors::HandlerError TextTooLong(const http::Request& r, std::string_view what, std::size_t bytes, TextCap cap,
                                 std::source_location caller) {
  return errors::ConstructStd(413, "Text too long",
                              fmt::format("{} is too long: it holds {} bytes, and {} may hold at most {}. Please "
                                          "shorten it.",
                                          what, bytes, cap.kind, bytesText(cap.bytes)),
                              &r)
      .WithLogf("The client sent {} bytes, beyond the cap of {} of {}: {}.", bytes, cap.bytes, cap.kind, what)
      .WithStackTrace(2, caller)
      .Finish();
}

void RefuseLongText(const http::Request& r, std::string_view what, std::string_view text, std::source_location caller) {
  // The caller is passed on by hand; the default argument would name this line instead.
  RefuseLongText(r, what, text, kMarkdownText, caller);
}

void RefuseLongText(const http::Request& r, std::string_view what, std::string_view text, TextCap cap,
                    std::source_location caller) {
  if (text.size() > cap.bytes) throw TextTooLong(r, what, text.size(), cap, caller);
}

void RefuseLongTexts(const http::Request& r, const test::CaseVersion& v, VersionNaming naming,
                     std::source_location caller) {
  const Which which("test case", naming);
  // A version with several excesses is refused for its steps first, whatever the length of its
  // texts.
  refuseCount(r, which.Test(), kSteps, v.Steps.size(), kMaxSteps,
              "Please split it into several test cases.", caller);
  // The message has its own, smaller cap and stays out of the version's total below.
  RefuseLongText(r, which.Text("The commit message"), v.Message, kCommitMessage, caller);
  RefuseLongText(r, which.Text("The description"), v.Description, caller);
  refusePreconditions(r, v.Preconditions, which, caller);
  for (std::size_t i = 0; i < v.Steps.size(); ++i) {
    RefuseLongText(r, which.Text(fmt::format("The action of step {}", i + 1)), v.Steps[i].Action, caller);
    RefuseLongText(r, which.Text(fmt::format("The expected result of step {}", i + 1)), v.Steps[i].ExpectedResult,
                   caller);
  }
  // Last, when each text is known to fit by itself, so this refusal is about the sum alone.
  refuseVersionTotal(r, which, textBytes(v), caller);
}

void RefuseLongTexts(const http::Request& r, const test::SequenceVersion& v, VersionNaming naming,
                     std::source_location caller) {
  const Which which("test sequence", naming);
  refuseCount(r, which.Test(), kListedCases, v.Cases.size(), kMaxSequenceCases,
              "Please split it into several test sequences.", caller);
  RefuseLongText(r, which.Text("The commit message"), v.Message, kCommitMessage, caller);
  RefuseLongText(r, which.Text("The description"), v.Description, caller);
  refusePreconditions(r, v.Preconditions, which, caller);
  refuseVersionTotal(r, which, textBytes(v), caller);
}

// Takes the bare number, so it can run before any case is loaded, and answers in the same words as
// the check of a loaded version.
void RefuseManyCases(const http::Request& r, std::size_t cases, VersionNaming naming, std::source_location caller) {
  refuseCount(r, Which("test sequence", naming).Test(), kListedCases, cases, kMaxSequenceCases,
              "Please split it into several test sequences.", caller);
}

void RefuseLargeTest(const http::Request& r, const test::Case& c, std::source_location caller) {
  refuseHistory(r, "test case", historyBytes(c.TestCaseVersions), caller);
}

void RefuseLargeTest(const http::Request& r, const test::Sequence& s, std::source_location caller) {
  refuseHistory(r, "test sequence", historyBytes(s.SequenceVersions), caller);
}

void RefuseLongLabels(const http::Request& r, const std::vector<domain::project::Label>& labels,
                      const std::vector<domain::project::Label>& stored, std::source_location caller) {
  using domain::project::Label;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Label& l = labels[i];
    const auto same = [&](const Label& s) { return s.Name == l.Name; };
    const auto kept = std::find_if(stored.begin(), stored.end(), same);
    // A renamed label is found under no stored name and so counts as new: its name and its
    // description are both checked.
    if (kept == stored.end()) domain::id::CheckNameLength(l.Name, domain::id::NameKind::Label);
    // A stored description of 300 bytes passes when sent back unchanged; another one of 300 bytes
    // under the same name is refused. The message gives the label's position, not its name, which
    // is the client's text.
    if (kept != stored.end() && kept->Description == l.Description) continue;
    RefuseLongText(r, fmt::format("The description of label {}", i + 1), l.Description, kLabelDescription, caller);
  }
}

void RefuseLongVersionNames(const std::map<std::string, domain::project::Version>& versions,
                            const std::map<std::string, domain::project::Version>& stored) {
  using domain::id::NameKind;
  for (const auto& [key, version] : versions) {
    const auto kept = stored.find(key);
    if (kept == stored.end()) domain::id::CheckNameLength(key, NameKind::SUTVersion);
    for (const auto& variant : version.Variants) {
      // A variant counts as stored only under the same version: a name known from another version
      // is checked like a new one.
      const bool storedAlready =
          kept != stored.end() && std::any_of(kept->second.Variants.begin(), kept->second.Variants.end(),
                                              [&](const auto& v) { return v.Name == variant.Name; });
      if (!storedAlready) domain::id::CheckNameLength(variant.Name, NameKind::Variant);
    }
  }
}

void RefuseLongTexts(const http::Request& r, const test::CaseExecutionProtocol& p, std::source_location caller) {
  RefuseLongText(r, "The comment on the run", p.Comment, caller);
  // Each text is measured by itself, in the order of the steps, so the first one too long is the
  // one named.
  for (std::size_t i = 0; i < p.StepProtocols.size(); ++i) {
    RefuseLongText(r, fmt::format("The observed behaviour of step {}", i + 1), p.StepProtocols[i].ObservedBehavior,
                   caller);
    RefuseLongText(r, fmt::format("The comment on step {}", i + 1), p.StepProtocols[i].Comment, caller);
  }
}

}  // namespace vrn::web::handler
