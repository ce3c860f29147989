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
  EXPECT_TRUE(IsFragmentRequest(Request("POST", "/x?fragment=true", {{"Content-Type", kForm}}, "other=1")));
}

TEST(SetHeaderValue, ReplacesTheHeaderWithTheEncodedValue) {
  Answer w;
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
  for (const auto& [contentType, body, want] : std::vector<Case>{
           {"application/json", R"({"Version":"1.2","Token":"abc","nested":[{"apiTOKEN":7}]})",
            R"({"Version":"1.2","Token":"********","nested":[{"apiTOKEN":"********"}]})"},
           // Sent by a tool that names no JSON type.
           {kForm, R"( {"Token": "abc"})", R"({"Token":"********"})"},
           {"text/plain", R"({"Token": "abc")", "[a JSON body of 15 bytes that does not parse, left out]"},
           {kForm, "old%50assword=a&csrf_token=b&password2=c&passwordless&name=d",
            "old%50assword=********&csrf_token=********&password2=********&passwordless&name=d"},
           {"text/plain", "password=stays, not a form", "password=stays, not a form"},
       }) {
    SCOPED_TRACE(body);
    const std::string dump = DumpRequest(Request("POST", "/x", {{"Content-Type", contentType}}, body));
    EXPECT_EQ(dump.substr(dump.find("\r\n\r\n") + 4), want);
  }
}

TEST(DumpRequest, ShowsNoSecretWhateverTheBodyLooksLike) {
  const std::string deep = std::string(100, '[') + R"({"token":"s3cret"})" + std::string(100, ']');
  struct Case {
    std::string contentType, body;
  };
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
           {"multipart/form-data; boundary=b",
            "--b\r\nContent-Disposition: form-data; name=\"inputPassword\"\r\n\r\ns3cret\r\n--b--\r\n"},
       }) {
    SCOPED_TRACE(contentType + " " + body.substr(0, 60));
    EXPECT_EQ(DumpRequest(Request("POST", "/signin", {{"Content-Type", contentType}}, body)).find("s3cret"),
              std::string::npos);
  }
}

TEST(DumpRequest, EscapesControlCharactersOfTheClient) {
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
  const std::string body = std::string(kDumpedBodyBytes, 'a') + std::string(904, 'b');
  const std::string dump = DumpRequest(Request("PUT", "/x", {{"Content-Type", "text/plain"}}, body));
  EXPECT_EQ(dump, "PUT /x HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n" + std::string(kDumpedBodyBytes, 'a') +
                      "\n[904 more bytes left out]");
  const std::string whole(kDumpedBodyBytes, 'c');
  EXPECT_TRUE(DumpRequest(Request("PUT", "/x", {}, whole)).ends_with("\r\n\r\n" + whole));
}

}  // namespace
}  // namespace vrn::web::httputil
