/*
 * Tells the media type of a body from its leading bytes, by comparing them with constant tables.
 * The HTML openers and the XML declaration are tried first, against the text after leading white
 * space. The signature table follows, against the start of the data with its blanks kept. When
 * neither matches, a scan for control bytes parts plain text from binary data. The first match
 * wins, so the order of the groups and of the rows is part of the result.
 */
#include "platform/http/sniff.h"

#include <array>
#include <cstdint>

namespace vrn::platform::http {
namespace {

constexpr std::size_t kSniffLength = 512;

bool isWhitespace(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }
bool isTagTerminating(unsigned char c) { return c == ' ' || c == '>'; }

// An HTML opener: matched without regard to the case of its letters, after
// leading white space, and followed by a blank or '>'.
bool matchesHTML(std::string_view data, std::string_view opener) {
  // The extra byte is the terminator read at the end: "<html" has 5 bytes where "<HTML" needs 6,
  // so it is no match.
  if (data.size() < opener.size() + 1) return false;
  for (std::size_t i = 0; i < opener.size(); ++i) {
    auto c = static_cast<unsigned char>(data[i]);
    const auto want = static_cast<unsigned char>(opener[i]);
    // Clearing bit 0x20 turns 'a' (0x61) into 'A' (0x41). Only positions where the opener has a
    // letter are folded: the '1' of "<H1" (0x31) would become 0x11 and never match.
    if (want >= 'A' && want <= 'Z') c &= 0xDF;
    if (c != want) return false;
  }
  return isTagTerminating(static_cast<unsigned char>(data[opener.size()]));
}

// A pattern under a mask: the bytes of data, masked, must equal the pattern.
bool matchesMasked(std::string_view data, std::string_view mask, std::string_view pattern) {
  if (data.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if ((static_cast<unsigned char>(data[i]) & static_cast<unsigned char>(mask[i])) !=
        static_cast<unsigned char>(pattern[i])) {
      return false;
    }
  }
  return true;
}

// substr stops at the end of data, so data shorter than the prefix compares unequal instead of
// being read past its end.
bool hasPrefix(std::string_view data, std::string_view prefix) { return data.substr(0, prefix.size()) == prefix; }

// Needs at least 4 bytes in d. Each goes through unsigned char first, since a signed char of 0x80
// or more would spread its sign over the higher bits. The bytes 00 00 00 18 give 24.
uint32_t bigEndian32(std::string_view d) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[3]));
}

// An ISO base media file: an "ftyp" box whose brands name mp4.
bool matchesMP4(std::string_view data) {
  if (data.size() < 12) return false;
  const uint32_t boxSize = bigEndian32(data);
  // The whole box must lie in data, which the caller has cut to 512 bytes. With a size that is a
  // multiple of 4, each step of the loop below finds a full four-byte brand.
  if (data.size() < boxSize || boxSize % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  // A box of 24 bytes has its brands looked at from 8, 16 and 20. A box size of 0 skips the loop
  // and ends in false.
  for (uint32_t at = 8; at < boxSize; at += 4) {
    if (at == 12) continue;  // the minor version of the major brand
    if (data.substr(at, 3) == "mp4") return true;
  }
  return false;
}

// Tab, line feed, form feed, carriage return and escape (0x1B) are left out of the ranges, as is
// everything from 0x20 up, so the bytes of UTF-8 letters pass as text.
bool isBinaryByte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

using namespace std::string_view_literals;

constexpr std::array kHTMLOpeners = {
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv,  "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,   "<DIV"sv, "<FONT"sv,
    "<TABLE"sv,         "<A"sv,    "<STYLE"sv, "<TITLE"sv,  "<B"sv,      "<BODY"sv, "<BR"sv,  "<P"sv,
    "<!--"sv,
};

// The signatures after the HTML and XML openers, in the standard's order. An
// empty mask asks for the exact bytes; kMP4 stands for the box check above.
struct Signature {
  // Unless empty, as long as the pattern, because matchesMasked reads both with one index.
  std::string_view mask;
  // Holds a zero byte wherever the mask does: a masked byte of data is zero there and could equal
  // nothing else.
  std::string_view pattern;
  const char* type;
};
constexpr std::string_view kMP4 = "mp4"sv;

// The sv suffix keeps the zero bytes inside a pattern, where a plain literal would end at the
// first. Some literals are split because a hex escape runs on over hex digits: "\x00AIFF" would
// take the 'A' into the escape.
constexpr std::array kSignatures = {
    Signature{""sv, "%PDF-"sv, "application/pdf"},
    Signature{""sv, "%!PS-Adobe-"sv, "application/postscript"},
    Signature{"\xFF\xFF\x00\x00"sv, "\xFE\xFF\x00\x00"sv, "text/plain; charset=utf-16be"},
    Signature{"\xFF\xFF\x00\x00"sv, "\xFF\xFE\x00\x00"sv, "text/plain; charset=utf-16le"},
    Signature{"\xFF\xFF\xFF\x00"sv, "\xEF\xBB\xBF\x00"sv, "text/plain; charset=utf-8"},
    Signature{""sv, "\x00\x00\x01\x00"sv, "image/x-icon"},
    Signature{""sv, "\x00\x00\x02\x00"sv, "image/x-icon"},
    Signature{""sv, "BM"sv, "image/bmp"},
    Signature{""sv, "GIF87a"sv, "image/gif"},
    Signature{""sv, "GIF89a"sv, "image/gif"},
    Signature{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00WEBPVP"sv,
              "image/webp"},
    Signature{""sv, "\x89PNG\x0D\x0A\x1A\x0A"sv, "image/png"},
    Signature{""sv, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
              "FORM\x00\x00\x00\x00"
              "AIFF"sv,
              "audio/aiff"},
    Signature{""sv, "ID3"sv, "audio/mpeg"},
    Signature{""sv, "OggS\x00"sv, "application/ogg"},
    Signature{""sv, "MThd\x00\x00\x00\x06"sv, "audio/midi"},
    Signature{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv,
              "RIFF\x00\x00\x00\x00"
              "AVI "sv,
              "video/avi"},
    Signature{"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00WAVE"sv, "audio/wave"},
    Signature{kMP4, kMP4, "video/mp4"},
    Signature{""sv, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    // An embedded OpenType font: 34 bytes of any value, then "LP".
    Signature{"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
              "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"sv,
              "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
              "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00LP"sv,
              "application/vnd.ms-fontobject"},
    Signature{""sv, "\x00\x01\x00\x00"sv, "font/ttf"},
    Signature{""sv, "OTTO"sv, "font/otf"},
    Signature{""sv, "ttcf"sv, "font/collection"},
    Signature{""sv, "wOFF"sv, "font/woff"},
    Signature{""sv, "wOF2"sv, "font/woff2"},
    Signature{""sv, "\x1F\x8B\x08"sv, "application/x-gzip"},
    Signature{""sv, "PK\x03\x04"sv, "application/zip"},
    Signature{""sv, "Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"},
    Signature{""sv, "Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"},
    Signature{""sv, "\x00\x61\x73\x6D"sv, "application/wasm"},
};

bool matches(std::string_view data, const Signature& s) {
  // Has to come before the mask is looked at: the mp4 row has a mask that is not empty and would
  // otherwise be compared as plain bytes.
  if (s.pattern == kMP4) return matchesMP4(data);
  if (s.mask.empty()) return hasPrefix(data, s.pattern);
  return matchesMasked(data, s.mask, s.pattern);
}

}  // namespace

std::string DetectContentType(std::string_view data) {
  data = data.substr(0, kSniffLength);
  std::size_t firstNonWS = 0;
  while (firstNonWS < data.size() && isWhitespace(static_cast<unsigned char>(data[firstNonWS]))) ++firstNonWS;
  const std::string_view text = data.substr(firstNonWS);

  for (const auto opener : kHTMLOpeners) {
    if (matchesHTML(text, opener)) return "text/html; charset=utf-8";
  }
  if (hasPrefix(text, "<?xml")) return "text/xml; charset=utf-8";
  // Signatures are held against data, not text, so a PDF after a blank is not taken for one.
  for (const auto& s : kSignatures) {
    if (matches(data, s)) return s.type;
  }
  // The white space left out of text holds no binary byte, so scanning text is enough. An empty
  // body passes through every loop and ends as plain text.
  for (const char c : text) {
    if (isBinaryByte(static_cast<unsigned char>(c))) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace vrn::platform::http
