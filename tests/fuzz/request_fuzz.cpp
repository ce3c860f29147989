// libFuzzer target: the request layer on any input must not crash, and the
// request dump must show no secret. The input drives two things: raw texts
// for the query, form, cookie and percent-decoding readers and the dump; and
// a body built from fields, some of them secret, written as a form, as JSON,
// as JSON inside a form or as multipart parts under one of many Content-Type
// spellings. Secret fields and files hold kSecret, which no other part of
// the request can hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/cookie.h"
#include "platform/http/error.h"
#include "platform/http/escape.h"
#include "platform/http/request.h"
#include "platform/http/values.h"
#include "platform/jsonform/jsonform.h"
#include "web/httputil/httputil.h"

namespace http = vrn::platform::http;

namespace {

constexpr std::string_view kSecret = "s3cretZZ";

void check(bool ok) {
  if (!ok) std::abort();
}

// Fuzz text that cannot hold the secret or pass for a secret's name.
std::string plain(FuzzedDataProvider& in, std::size_t max) {
  std::string s = in.ConsumeRandomLengthString(max);
  for (char& c : s) {
    if (c == 'Z') c = 'z';
  }
  return s;
}

std::string percentEncoded(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string contentType(FuzzedDataProvider& in) {
  static const std::vector<std::string> kTypes = {"application/x-www-form-urlencoded", "application/json",
                                                  "text/plain", "", "multipart/form-data; boundary=b"};
  std::string type = in.PickValueInArray<std::string>({kTypes[0], kTypes[1], kTypes[2], kTypes[3], kTypes[4]});
  for (char& c : type) {
    if (in.ConsumeBool()) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string blanks[] = {"", " ", "\t", " \t "};
  return in.PickValueInArray(blanks) + type + in.PickValueInArray(blanks) +
         (in.ConsumeBool() ? ";" + in.PickValueInArray(blanks) + "charset=utf-8" : "");
}

// Letters and digits only, so that a name written as it is stays one name.
std::string affix(FuzzedDataProvider& in) {
  std::string s = in.ConsumeRandomLengthString(4);
  for (char& c : s) c = "abcdefghijklmnopqrstuvwxy0123456789"[static_cast<unsigned char>(c) % 35];
  return s;
}

std::string secretName(FuzzedDataProvider& in) {
  const std::string names[] = {"inputPassword", "TOKEN", "newpassword", "csrf_token", "Password2"};
  return affix(in) + in.PickValueInArray(names) + affix(in);
}

// A form whose secret fields hold kSecret; other names and values are
// encoded whole so that no fuzz byte changes the form's structure.
std::string formBody(FuzzedDataProvider& in) {
  std::string body;
  const int fields = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < fields; ++i) {
    if (!body.empty()) body += '&';
    if (in.ConsumeBool()) {
      const std::string name = secretName(in);
      body += (in.ConsumeBool() ? percentEncoded(name) : name) + "=" + std::string(kSecret);
    } else {
      body += percentEncoded(plain(in, 16)) + "=" + percentEncoded(plain(in, 16));
    }
  }
  return body;
}

// A multipart body under the boundary "b" whose secret parts hold kSecret.
// Fuzz text holds no CR or quote, so it cannot end a part or a name.
std::string multipartBody(FuzzedDataProvider& in) {
  const auto noBreak = [&](std::size_t max) {
    std::string s = plain(in, max);
    for (char& c : s) {
      if (c == '\r' || c == '"') c = ' ';
    }
    return s;
  };
  std::string body = in.ConsumeBool() ? noBreak(16) + "\r\n" : "";
  const int parts = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < parts; ++i) {
    const bool secret = in.ConsumeBool();
    const std::string name = secret ? secretName(in) : noBreak(16);
    const std::string file = in.ConsumeBool() ? "; filename=\"" + noBreak(8) + "\"" : "";
    body += "--b\r\nContent-Disposition: form-data; name=\"" + name + "\"" + file + "\r\n\r\n" +
            (secret || !file.empty() ? std::string(kSecret) : noBreak(32)) + "\r\n";
  }
  return body + (in.ConsumeBool() ? "--b--\r\n" : noBreak(8));
}

nlohmann::ordered_json jsonValue(FuzzedDataProvider& in, int depth) {
  switch (depth > 6 ? 0 : in.ConsumeIntegralInRange(0, 2)) {
    case 0: return plain(in, 16);
    case 1: {
      auto a = nlohmann::ordered_json::array();
      const int n = in.ConsumeIntegralInRange(0, 3);
      for (int i = 0; i < n; ++i) a.push_back(jsonValue(in, depth + 1));
      return a;
    }
    default: {
      auto o = nlohmann::ordered_json::object();
      const int n = in.ConsumeIntegralInRange(0, 3);
      for (int i = 0; i < n; ++i) {
        if (in.ConsumeBool()) {
          o[secretName(in)] = in.ConsumeBool() ? nlohmann::ordered_json(kSecret) : nlohmann::ordered_json::array({kSecret});
        } else {
          o[plain(in, 8)] = jsonValue(in, depth + 1);
        }
      }
      return o;
    }
  }
}

std::string jsonBody(FuzzedDataProvider& in) {
  auto text = jsonValue(in, 0).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return text + plain(in, 32);  // what follows the first value is never read
}

void readRaw(FuzzedDataProvider& in) {
  const std::string query = in.ConsumeRandomLengthString(256);
  http::ParseQuery(query);
  http::Unescape(query);
  http::Unescape(query, true);
  const std::string cookie = in.ConsumeRandomLengthString(256);
  const http::Headers headers{{"Cookie", cookie}, {"Content-Type", in.ConsumeRandomLengthString(64)}};
  http::ReadCookie(headers, in.ConsumeRandomLengthString(16));
  try {
    vrn::platform::jsonform::ParseFirstValue(query);
  } catch (const vrn::platform::jsonform::Error&) {
  }
  try {
    const http::Request r(in.PickValueInArray({"POST", "GET", "PUT"}), "/" + in.ConsumeRandomLengthString(64), headers,
                          in.ConsumeRandomLengthString(512));
    r.FormValue("a");
    r.Query("b");
    r.Cookie("c");
    vrn::web::httputil::DumpRequest(r);
  } catch (const http::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  readRaw(in);

  const std::string type = contentType(in);
  std::string body;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: body = formBody(in); break;
    case 1: body = jsonBody(in); break;
    // Parts are only parts to a multipart reading: under another type a file
    // part is text like any other, and kSecret in it no secret of the form.
    case 2: body = http::BodyTypeOf(type) == http::BodyType::Multipart ? multipartBody(in) : formBody(in); break;
    default: body = jsonBody(in) + "&" + formBody(in); break;
  }
  const std::string query = formBody(in);
  const http::Headers headers{
      {"Content-Type", type}, {"Cookie", "s=" + std::string(kSecret)}, {"Authorization", std::string(kSecret)}};
  const http::Request r("POST", "/signin?" + query, headers, body);
  // A body of no type the request reads (an empty or unknown media type) is
  // never taken for form values, and the dump shows it as sent: only the
  // head is checked then.
  const bool read = r.TypeOfBody() != http::BodyType::Other;
  check(vrn::web::httputil::DumpRequest(read ? r : http::Request("POST", "/signin?" + query, headers, ""))
            .find(kSecret) == std::string::npos);
  return 0;
}
