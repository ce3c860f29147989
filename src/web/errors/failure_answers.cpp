/*
 * Maps a failure to an HTTP status and to the title and message of an error page, then builds the
 * answer from both. AnswerTo asks WordingOf and StatusOf, and WordingOf passes the kinds whose
 * text depends mainly on the subject to notFound, invalid and full. Messages go into the page as
 * HTML, so text taken from a failure is escaped before it is joined in, while titles are left
 * plain because ConstructStd escapes them. No state is kept between calls.
 */
#include "web/errors/failure_answers.h"

#include "platform/sanitize/escape.h"

namespace vrn::web::errors {

namespace {

// The words are written for the middle of a sentence; titles pass them through capitalized. There
// is no default label, so a compiler that checks switches over enums can report a Subject without
// a noun.
std::string nounOf(failure::Subject s) {
  switch (s) {
    case failure::Subject::None: return "object";
    case failure::Subject::TestCase: return "test case";
    case failure::Subject::TestSequence: return "test sequence";
    // The comma at the end closes the inserted clause once a verb follows: "The test sequence, or
    // a test case your edit lists, was deleted ...".
    case failure::Subject::SequenceOrListedCase: return "test sequence, or a test case your edit lists,";
    case failure::Subject::Project: return "project";
    case failure::Subject::Label: return "label";
    case failure::Subject::SUTVersion: return "SUT version";
    case failure::Subject::Comment: return "comment";
    case failure::Subject::Protocol: return "protocol";
    case failure::Subject::Task: return "task";
    case failure::Subject::User: return "user";
    case failure::Subject::Group: return "group";
    case failure::Subject::Role: return "role";
    case failure::Subject::Image: return "image";
    case failure::Subject::Upload: return "upload";
  }
  // Reached only by a value that is none of the enumerators.
  return "object";
}

// Subjects that share the title "Test not found", which also keeps the long noun of
// SequenceOrListedCase out of that title.
bool isTest(failure::Subject s) {
  return s == failure::Subject::TestCase || s == failure::Subject::TestSequence ||
         s == failure::Subject::SequenceOrListedCase;
}

std::string capitalized(std::string s) {
  // Changes an ASCII small letter only, whatever the locale: "label" becomes "Label", while "SUT
  // version" and an empty string stay as they are.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// “A”, “B”: each name escaped, since users chose them.
std::string quotedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    // The quotes make out non-empty after the first name, even if that name is empty, so the
    // separator stands between names only. {"Smoke", "<b>"} gives “Smoke”, “&lt;b&gt;”, and an
    // empty list gives an empty string.
    if (!out.empty()) out += ", ";
    out += "\u201c" + platform::sanitize::Escape(name) + "\u201d";
  }
  return out;
}

Wording notFound(const failure::Failure& f) {
  // A missing project is worded as a page that was asked for; the other subjects are worded as a
  // form whose changes were lost.
  if (f.subject() == failure::Subject::Project) {
    return {"The project you requested doesn't exist.",
            "It seems that you requested a project that doesn't exist anymore."};
  }
  const std::string noun = nounOf(f.subject());
  // A Label gives "Label not found" and "The label was deleted ..."; a failure without a subject
  // gives "Object not found".
  const std::string title = isTest(f.subject()) ? "Test not found" : capitalized(noun) + " not found";
  return {title, "The " + noun + " was deleted since you opened the form, so your changes were not saved."};
}

Wording invalid(const failure::Failure& f) {
  // Only the subject chooses the text. The failure's own text and names are not shown to the
  // client, so details for the maintainer belong in the log.
  switch (f.subject()) {
    case failure::Subject::Image:
      return {"Invalid project image",
              "The project image couldn't be used. Please choose a PNG, JPEG, GIF, WebP or SVG image."};
    case failure::Subject::Upload:
      // The size is fixed text, not read from the limit that is enforced, so the two have to be
      // changed together.
      return {"Invalid upload", "The file couldn't be used: it must be a file of at most 10 MiB."};
    case failure::Subject::Comment:
      return {"Invalid comment.",
              "The comment form sent by your client names its comment in a way this site does not know. Please "
              "reload the page and write the comment again."};
    case failure::Subject::SUTVersion:
      return {"Unknown SUT version",
              "The test case names a SUT version that the project doesn't have (anymore). Please choose the SUT "
              "versions of the test case again."};
    default: return {"Invalid input", "We couldn't use what you sent. Please check your input and try again."};
  }
}

// The limit is a text of ours ("1000 comments"); escaped all the same, as
// the message is HTML.
Wording full(const failure::Failure& f) {
  // The check comes first because front() on an empty vector is undefined. Only the first name is
  // used: {"1000 comments"} gives "its limit of 1000 comments", no name gives "its limit of what
  // it may hold".
  const std::string limit = f.names().empty() ? "what it may hold" : platform::sanitize::Escape(f.names().front());
  return {capitalized(nounOf(f.subject())) + " limit reached",
          "This test has reached its limit of " + limit + ", so nothing was saved."};
}

}  // namespace

int StatusOf(failure::Kind kind) {
  switch (kind) {
    case failure::Kind::NotFound: return 404;
    // These kinds share 409: the request clashes with what is stored now, and the page's wording
    // tells them apart.
    case failure::Kind::RenamedMeanwhile:
    case failure::Kind::NameTaken:
    case failure::Kind::AddressTaken:
    case failure::Kind::StaleVersion:
    case failure::Kind::Held:
    case failure::Kind::Tied:
    case failure::Kind::Full: return 409;
    case failure::Kind::Invalid: return 400;
    case failure::Kind::OutOfSpace: return 507;
    case failure::Kind::Busy: return 503;
    case failure::Kind::Internal: return 500;
  }
  return 500;
}

Wording WordingOf(const failure::Failure& f) {
  const std::string noun = nounOf(f.subject());
  switch (f.kind()) {
    case failure::Kind::NotFound: return notFound(f);
    case failure::Kind::RenamedMeanwhile:
      return {"The test was renamed meanwhile",
              "Someone renamed this " + noun +
                  " since you opened the form, so your changes were not saved. What you typed is still in the "
                  "form: copy it before you open the " + noun + " again from the list of " + noun +
                  "s and make your changes there."};
    case failure::Kind::NameTaken:
      return {"The name is taken", "The name was taken meanwhile. Choose another name and save again."};
    case failure::Kind::AddressTaken:
      return {"The e-mail address is taken", "Your chosen email address is already in use by another account."};
    case failure::Kind::StaleVersion:
      return {"The test has a newer version",
              "Someone saved a newer version of this test since you opened the form, so your changes were not "
              "saved. What you typed is still in the form: copy it before you open the test again to edit its "
              "newest version."};
    case failure::Kind::Held:
      // The names of a Held failure are the test sequences that keep the case, not the case
      // itself.
      return {"Test case in use",
              "The test case can't be deleted, as the test sequences " + quotedNames(f.names()) +
                  " keep it in their stored versions or protocols. Delete these test sequences first: a sequence "
                  "from which the case is removed still keeps it in its older versions."};
    case failure::Kind::Tied:
      return {"The run was saved already",
              "Another request saved the runs of this sequence run meanwhile, so nothing was saved now. Please "
              "open the protocols of the sequence to find the saved run, or run the sequence again."};
    case failure::Kind::Invalid: return invalid(f);
    case failure::Kind::Full: return full(f);
    case failure::Kind::OutOfSpace:
      return {"Insufficient storage.",
              "The server has run out of storage space, so nothing was saved. Please try again later or tell the "
              "administrator of this server."};
    case failure::Kind::Busy:
      return {"The server is busy",
              "The server is busy with other changes right now, so nothing was saved. Please try again in a "
              "moment."};
    // Leaves the switch for the generic page below, where a value outside the enumerators ends up
    // as well.
    case failure::Kind::Internal: break;
  }
  return {"Not yet recognized error!",
          WithIssueTrackerLink("We are sorry, but we don't have more information for the error that occurred. This "
                               "is most likely a bug. If you want please contact us via our ")};
}

// r may be null, which gives the modal page. The log is still empty on return, so a caller has to
// use WithLog before WithCause or WithStackTrace, which abort otherwise.
HandlerErrorConstructor AnswerTo(const failure::Failure& f, const platform::http::Request* r) {
  const Wording w = WordingOf(f);
  auto answer = ConstructStd(StatusOf(f.kind()), w.title, w.message, r);
  // The result can be dropped, since the step changes the headers that answer shares. The value is
  // in seconds.
  if (f.kind() == failure::Kind::Busy) answer.WithHeader("Retry-After", "1");
  return answer;
}

}  // namespace vrn::web::errors
