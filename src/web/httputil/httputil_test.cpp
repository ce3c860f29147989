/*
 * Checks the helpers on hand-built Request and Answer values, with no server behind them. The
 * larger tests are tables whose rows each build one request, with SCOPED_TRACE naming the row that
 * fails. For DumpRequest, some tests compare the exact text, so that masking, escaping and order
 * all count, while one looks only for a marker value that must be absent whatever the content type
 * claims. Where an expected text has doubled backslashes, a control character sent by the client
 * shows up as visible characters.
 */
#include "web/httputil/httputil.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vrn::web::httputil {
namespace {

using platform::http::Answer;
using platform::http::Headers;
using platform::http::Request;

const std::string kForm = "application/x-www-form-urlencoded";

TEST(IsFragmentRequest, ReadsTheFragmentFieldAsATruthText) {
  struct Case {
    std::string query;
    bool want;
  };
  // Texts such as "yes" and "on" are no booleans to ParseBool, so they fall back to false just
  // like an empty or absent field.
  for (const auto& [query, want] : std::vector<Case>{
           {"?fragment=true", true},
           {"?fragment=1", true},
           {"?fragment=T", true},
           {"?a=b&fragment=TRUE", true},
           {"?fragment=false", false},
           {"?fragment=yes", false},
           {"?fragment=on", false},
           {"?fragment=", false},
           {"?fragment", false},
           {"", false},
       }) {
    SCOPED_TRACE(query);
    EXPECT_EQ(IsFragmentRequest(Request("GET", "/explore/projects" + query)), want);
  }
}

TEST(IsFragmentRequest, AFormBodyComesBeforeTheQuery) {
  EXPECT_FALSE(IsFragmentRequest(Request("POST", "/x?fragment=true", {{"Content-Type", kForm}}, "fragment=false")));
  EXPECT_TRUE(IsFragmentRequest(Request("POST", "/x?fragment=false", {{"Content-Type", kForm}}, "fragment=true")));
  // A body without the field does not hide the query's: "other=1" leaves fragment=true in force.
  EXPECT_TRUE(IsFragmentRequest(Request("POST", "/x?fragment=true", {{"Content-Type", kForm}}, "other=1")));
  const std::string multipart = "--b\r\nContent-Disposition: form-data; name=\"fragment\"\r\n\r\ntrue\r\n--b--";
  EXPECT_TRUE(IsFragmentRequest(
      Request("POST", "/x?fragment=false", {{"Content-Type", "multipart/form-data; boundary=b"}}, multipart)));
}

TEST(SetHeaderValue, ReplacesTheHeaderWithTheEncodedValue) {
  Answer w;
  // The earlier value makes the difference between Set and Add visible: with Add, Values would
  // return two entries. A space must become %20 and a plus %2B, so that the two stay distinct
  // after decoding.
  w.Header().Add("newName", "old");
  SetHeaderValue(w, "newName", "Login & out+1");
  EXPECT_EQ(w.Header().Values("newName"), std::vector<std::string>{"Login%20%26%20out%2B1"});
}

TEST(DumpRequest, MasksTheSecretsOfASignIn) {
  const Request r("POST", "/signin?inputPassword=fromQuery&next=%2Fexplore",
                  {{"Host", "vrn.test"},
                   {"Content-Type", kForm},
                   {"Cookie", "User-Session2026350101010=abc"},
                   {"Authorization", "Basic YWxpY2U6czNjcmV0"},
                   {"Content-Length", "62"}},
                  "inputIdentifier=alice&inputPassword=s3cret%21&userPassword=x&newPassword=y");
  // Pairs without a secret name are copied undecoded, which is why next keeps its %2F. Host comes
  // first and the other headers keep their order, with Content-Length repeated as sent rather than
  // computed.
  EXPECT_EQ(DumpRequest(r),
            "POST /signin?inputPassword=********&next=%2Fexplore HTTP/1.1\r\n"
            "Host: vrn.test\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Cookie: ********\r\n"
            "Authorization: ********\r\n"
            "Content-Length: 62\r\n"
            "\r\n"
            "inputIdentifier=alice&inputPassword=********&userPassword=********&newPassword=********");
  // The body stays readable for the handler.
  EXPECT_EQ(r.FormValue("inputPassword"), "s3cret!");
}

TEST(DumpRequest, MasksEveryFieldNamedLikeASecret) {
  struct Case {
    std::string contentType, body, want;
  };
  // JSON is written anew from its parsed form, so the spaces around {"Token": "abc"} vanish and
  // the number 7 turns into the mask string. A name is decoded only to judge it: old%50assword
  // counts as oldPassword but is printed as sent, and passwordless has no '=' and so no value to
  // mask. The multipart dump lists values before files, hence title ahead of f although it was
  // sent after it.
  for (const auto& [contentType, body, want] : std::vector<Case>{
           {"application/json", R"({"Version":"1.2","Token":"abc","nested":[{"apiTOKEN":7}]})",
            R"({"Version":"1.2","Token":"********","nested":[{"apiTOKEN":"********"}]})"},
           // Sent by a tool that names no JSON type.
           {kForm, R"( {"Token": "abc"})", R"({"Token":"********"})"},
           {"text/plain", R"({"Token": "abc")", "[a JSON body of 15 bytes that does not parse, left out]"},
           {kForm, "old%50assword=a&csrf_token=b&password2=c&passwordless&name=d",
            "old%50assword=********&csrf_token=********&password2=********&passwordless&name=d"},
           {"text/plain", "password=masked, not a form", "password=********, not a form"},
           {"multipart/form-data; boundary=b",
            "--b\r\nContent-Disposition: form-data; name=\"csrf_Token\"\r\n\r\nabc\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n"
            "\x89PNG\r\n--b\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nTwo\nlines\r\n--b--\r\n",
            "--b\\r\\nContent-Disposition: form-data; name=\"csrf_Token\"\\r\\n\\r\\n********\\r\\n"
            "--b\\r\\nContent-Disposition: form-data; name=\"title\"\\r\\n\\r\\nTwo\\nlines\\r\\n"
            "--b\\r\\nContent-Disposition: form-data; name=\"f\"; filename=\"a.png\"\\r\\nContent-Type: image/png"
            "\\r\\n\\r\\n[a file of 4 bytes, left out]\\r\\n--b--\\r\\n"},
       }) {
    SCOPED_TRACE(body);
    const std::string dump = DumpRequest(Request("POST", "/x", {{"Content-Type", contentType}}, body));
    // The first empty line ends the headers, as line breaks inside header values are escaped; what
    // follows it is the dumped body.
    EXPECT_EQ(dump.substr(dump.find("\r\n\r\n") + 4), want);
  }
}

// A multipart body with a single field and its closing delimiter. The boundary is passed
// separately from the header's, so that a row can make the two disagree.
std::string multipart(const std::string& boundary, const std::string& name, const std::string& value) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" +
         boundary + "--\r\n";
}

TEST(DumpRequest, ShowsNoSecretWhateverTheBodyLooksLike) {
  // A secret below a hundred arrays: the dump may mask it or leave the whole body out, but must
  // not fall back to printing the text.
  const std::string deep = std::string(100, '[') + R"({"token":"s3cret"})" + std::string(100, ']');
  struct Case {
    std::string contentType, body;
  };
  // Rows pair a body with a type that may be oddly spaced, wrong or missing. Some secrets sit
  // where the typed reading drops them: after the first JSON value, in a preamble or epilogue, in
  // an unnamed part or in a file. Others, like a note whose value is "inputPassword=s3cret", are
  // caught only by the second pass over the text. The row cut to 70 bytes ends one byte into the
  // closing delimiter, with the secret already complete. In 'it\'s s3cret' the escaped quote must
  // not end the value early, or the rest would show.
  for (const auto& [contentType, body] : std::vector<Case>{
           {"application/x-www-form-urlencoded\t; charset=utf-8", "a=1&inputPassword=s3cret"},
           {"application/x-www-form-urlencoded\t;charset=utf-8", "inputPassword=s3cret"},
           {" application/x-www-form-urlencoded ;charset=utf-8", "inputPassword=s3cret"},
           {"\tAPPLICATION/X-WWW-FORM-URLENCODED", "input%50assword=s3cret"},
           {kForm, R"({"a":"&inputPassword=s3cret&"})"},
           {kForm, "[1]&inputPassword=s3cret"},
           {kForm, "{&inputPassword=s3cret"},
           {kForm, R"({"Token":"s3cret"})"},
           {"application/json", "inputPassword=s3cret"},
           {"application/json; charset=utf-8", R"({"Password":"s3cret"})"},
           {"application/json", R"({"a":1} {"Token":"s3cret"})"},
           {"application/json", R"({"a":1}&inputPassword=s3cret)"},
           {"application/json", deep},
           {"text/plain", deep},
           {"", "\n {\"newPassword\":\"s3cret\"}"},
           {"multipart/form-data; boundary=b", multipart("b", "inputPassword", "s3cret")},
           {"Multipart/Form-Data\t;boundary=\"b\"", multipart("b", "NEWPASSWORD", "s3cret")},
           {" multipart/form-data ; charset=utf-8; boundary=b ", multipart("b", "csrf_token", "s3cret")},
           {"multipart/form-data; boundary=b", "s3cret preamble\r\n" + multipart("b", "a", "1")},
           {"multipart/form-data; boundary=b", multipart("b", "a", "1") + "s3cret epilogue"},
           {"multipart/form-data; boundary=b",
            "--b\r\nContent-Disposition: form-data; name=\"token\"; filename=\"t\"\r\n\r\ns3cret\r\n--b--\r\n"},
           {"multipart/form-data; boundary=b", "--b\r\nContent-Disposition: attachment\r\n\r\ns3cret\r\n--b--\r\n"},
           {"multipart/form-data; boundary=c", multipart("b", "a", "s3cret")},
           {"multipart/form-data", multipart("b", "a", "s3cret")},
           {"multipart/form-data; boundary=b", multipart("b", "inputPassword", "s3cret").substr(0, 70)},
           {"multipart/form-data; boundary=b", multipart("b", "note", "inputPassword=s3cret")},
           {"text/plain", R"(x{"inputPassword":"s3cret"})"},
           {"text/plain", R"(x{"inputPassword" : 'it\'s s3cret'})"},
           {"text/plain", "inputPassword=s3cret"},
           {"text/plain; charset=utf-8", "note\nnewPassword: s3cret\n"},
           {"", "x input%50assword=s3cret"},
           {kForm, "x=1;inputPassword=s3cret"},
           {kForm, "x=1;a=2&b=3;Token=s3cret&c=4"},
           {"application/json", R"({"a":"inputPassword=s3cret"})"},
       }) {
    SCOPED_TRACE(contentType + " " + body.substr(0, 60));
    // The whole dump is searched, headers included, so the marker must not occur in a row's
    // content type.
    EXPECT_EQ(DumpRequest(Request("POST", "/signin", {{"Content-Type", contentType}}, body)).find("s3cret"),
              std::string::npos);
  }
  // The query of the request line splits at ';' too; otherwise the secret would count as part of
  // the value of x and be printed.
  EXPECT_EQ(DumpRequest(Request("GET", "/signin?x=1;inputPassword=s3cret")).find("s3cret"), std::string::npos);
}

// Masking by name leaves what is no secret as it was sent.
TEST(DumpRequest, MasksOnlyTheValuesOfSecretNames) {
  struct Case {
    std::string contentType, body, want;
  };
  // A secret name counts only when '=' or ':' follows it, so prose about a password stays whole.
  // An unquoted value ends at a separator: "passwords = a, b" loses just the a and keeps its
  // spacing.
  for (const auto& c : std::vector<Case>{
           {"text/plain", R"(x{"inputPassword":"s3cret","a":"b"})", R"(x{"inputPassword":"********","a":"b"})"},
           {kForm, "x=1;inputPassword=s3cret&y=2", "x=1;inputPassword=********&y=2"},
           {"text/plain", "the password field, the token; words", "the password field, the token; words"},
           {"text/plain", "passwords = a, b", "passwords = ********, b"},
       }) {
    SCOPED_TRACE(c.body);
    const std::string dump = DumpRequest(Request("POST", "/x", {{"Content-Type", c.contentType}}, c.body));
    EXPECT_EQ(dump.substr(dump.find("\r\n\r\n") + 4), c.want);
  }
}

TEST(DumpRequest, EscapesControlCharactersOfTheClient) {
  // The header value tries to start a log line of its own and to clear the screen with an escape
  // sequence. The body mixes ASCII controls, the control U+009B in valid UTF-8, the stray byte
  // 0xff and a printable two-byte letter, which alone of these must pass unchanged. The query's
  // %0d%0a is printable already and stays as it is.
  const Request r("POST", "/x?a=%0d%0a",
                  {{"Content-Type", "text/plain"}, {"X-Note", "a\r\n2026/12/16 10:00:00 fake line\x1b[2J"}},
                  "one\ntwo\ttab\x7f \xc2\x9b \xff end \xc3\xa4");
  EXPECT_EQ(DumpRequest(r),
            "POST /x?a=%0d%0a HTTP/1.1\r\n"
            "Content-Type: text/plain\r\n"
            "X-Note: a\\r\\n2026/12/16 10:00:00 fake line\\x1b[2J\r\n"
            "\r\n"
            "one\\ntwo\\ttab\\x7f \\u009b \\xff end \xc3\xa4");
}

TEST(DumpRequest, CutsALongBody) {
  // 4096 + 904 = 5000 bytes, so the cut falls exactly between the two letters. The note's line
  // break is a real one, because it is appended after escaping.
  const std::string body = std::string(kDumpedBodyBytes, 'a') + std::string(904, 'b');
  const std::string dump = DumpRequest(Request("PUT", "/x", {{"Content-Type", "text/plain"}}, body));
  EXPECT_EQ(dump, "PUT /x HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n" + std::string(kDumpedBodyBytes, 'a') +
                      "\n[904 more bytes left out]");
  // The limit is inclusive: a body of exactly kDumpedBodyBytes is kept whole and gets no note.
  const std::string whole(kDumpedBodyBytes, 'c');
  EXPECT_TRUE(DumpRequest(Request("PUT", "/x", {}, whole)).ends_with("\r\n\r\n" + whole));
}

}  // namespace
}  // namespace vrn::web::httputil
