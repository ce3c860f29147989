/*
 * Parses JSON text into a document and hands out typed, checked views of its values. ReadDocument
 * parses the text and passes a root Node to a callback; from there Member and Element make child
 * Nodes that point back to their parents, so a failed check can spell out the path to its value.
 * Nodes do not own what they point to: the document and the parent Nodes must outlive a Node in
 * use. Syntax errors and failed checks alike are thrown as Error.
 */
#include "platform/jsonform/jsonform.h"
#include "platform/text/text.h"

#include <nlohmann/json.hpp>


#include <cctype>

namespace vrn::platform::jsonform {
namespace {

using Json = nlohmann::ordered_json;

const char* kindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    // Holds for 1.0 and 1e3 as well, and for integers too large for 64 bits, which the parser
    // stores as floating point.
    case Json::value_t::number_float: return "a fractional number";
    default: return "a number";
  }
}

bool plainKey(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    // The cast keeps bytes above 0x7F from reaching isalnum as negative values, for which its
    // behaviour is undefined.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// The ASCII letter a rune folds to, or 0: the Kelvin sign folds to k and the
// long s to s, everything else outside ASCII to no ASCII letter.
char asciiFold(char32_t r) {
  if (r < 0x80) return static_cast<char>(std::tolower(static_cast<int>(r)));
  if (r == 0x212A) return 'k';
  if (r == 0x017F) return 's';
  return 0;
}

// Builds the document like the library's own parser and stops at the
// nesting limit, so that no deep input costs memory or stack.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;
  explicit DepthLimitedBuilder(Json& root) : Base(root, true) {}

  // sax_parse is a template over the handler's type, so it calls these instead of the base's
  // without virtual functions. The depth is checked before the base creates the container.
  bool start_object(std::size_t n) { return enter() && Base::start_object(n); }
  bool end_object() { return leave() && Base::end_object(); }
  bool start_array(std::size_t n) { return enter() && Base::start_array(n); }
  bool end_array() { return leave() && Base::end_array(); }

 private:
  bool enter() {
    // Counted before the comparison: were the limit 2, "[[1]]" would pass and the third "[" of
    // "[[[1]]]" would throw.
    if (++depth_ > kMaxDepth) throw Error("invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels");
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

}  // namespace

Json ParseFirstValue(std::string_view text) {
  Json doc;
  DepthLimitedBuilder builder(doc);
  try {
    // Without strict, parsing ends after the first value: "{} tail" gives the empty object and the
    // tail is not looked at. Empty text is still an error.
    Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, /*strict=*/false);
  } catch (const nlohmann::json::exception& e) {
    throw Error(std::string("invalid JSON: ") + e.what());
  }
  return doc;
}

// Steps through the field by bytes and the key by runes, so the field has to be ASCII to match. A
// key of the Kelvin sign and "ey" equals "Key": the first step moves i by 3, the others by 1, and
// i ends at the key's 5 bytes.
bool EqualFold(std::string_view key, std::string_view field) {
  std::size_t i = 0;
  for (const char f : field) {
    if (i >= key.size()) return false;
    const text::Rune r = text::DecodeRune(key, i);
    const char folded = asciiFold(r.value);
    // The test for 0 stands apart so that a NUL in the field cannot match a rune without an ASCII
    // letter.
    if (folded == 0 || folded != std::tolower(static_cast<unsigned char>(f))) return false;
    i += r.width;
  }
  return i == key.size();
}

Node::Node(const Json& value, const Node* parent, std::string_view key, std::size_t index)
    : value_(&value), parent_(parent), key_(key), index_(index) {}

bool Node::IsNull() const { return value_->is_null(); }
bool Node::IsArray() const { return value_->is_array(); }
bool Node::IsString() const { return value_->is_string(); }

// Only numbers show their value, as in "a number -5"; a string or container is named by its kind
// alone.
std::string Node::found() const {
  if (value_->is_number()) return kindName(*value_) + (" " + value_->dump());
  return kindName(*value_);
}

bool Node::Bool() const {
  if (!value_->is_boolean()) Fail("expected a boolean, found " + found());
  return value_->get<bool>();
}

int64_t Node::Int(int64_t min, int64_t max) const {
  const auto range = [&] { return "expected an integer from " + std::to_string(min) + " to " + std::to_string(max) + ", found " + found(); };
  // is_number_integer is true for unsigned values too, and the parser stores 7 as unsigned, -7 as
  // signed. Read as int64_t, 9223372036854775808 would turn negative, so unsigned values are kept
  // out of this branch.
  if (value_->is_number_integer() && !value_->is_number_unsigned()) {
    const auto n = value_->get<int64_t>();
    if (n < min || n > max) Fail(range());
    return n;
  }
  if (value_->is_number_unsigned()) {
    const auto n = value_->get<uint64_t>();
    if (n > static_cast<uint64_t>(max)) Fail(range());
    return static_cast<int64_t>(n);
  }
  // Other kinds end here, and so does 3.0, which is held as a float. Fail always throws, so the
  // end of the function is not reached.
  Fail(range());
}

uint64_t Node::Uint(uint64_t max) const {
  const auto range = [&] { return "expected an integer from 0 to " + std::to_string(max) + ", found " + found(); };
  if (value_->is_number_unsigned()) {
    const auto n = value_->get<uint64_t>();
    if (n > max) Fail(range());
    return n;
  }
  // "-0" is parsed as a signed zero and accepted here; "-1" falls through to the failure.
  if (value_->is_number_integer() && value_->get<int64_t>() >= 0) {
    const auto n = static_cast<uint64_t>(value_->get<int64_t>());
    if (n > max) Fail(range());
    return n;
  }
  Fail(range());
}

// The reference points into the document and is valid only as long as that lives.
const std::string& Node::String() const {
  if (!value_->is_string()) Fail("expected a string, found " + found());
  return value_->get_ref<const std::string&>();
}

timeutil::Time Node::RFC3339Time() const {
  const auto t = timeutil::Time::ParseRFC3339(String());
  if (!t) Fail("expected an RFC 3339 time, found " + text::Quote(String()));
  return *t;
}

// The library gives 0 for null and 1 for a scalar, so a caller that needs a member count checks
// the kind first.
std::size_t Node::Size() const { return value_->size(); }

// The value must be an object and i below Size(), which is not checked here. Members stand in
// document order; a repeated key appears once, in its first place with its last value.
std::string_view Node::Key(std::size_t i) const {
  return (value_->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(i))->first;
}

Node Node::Member(std::size_t i) const {
  const auto& member = *(value_->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(i));
  return Node(member.second, this, member.first, 0);
}

Node Node::Element(std::size_t i) const { return Node((*value_)[i], this, {}, i); }

void Node::ExpectObject() const {
  if (!value_->is_object()) Fail(std::string("expected an object, found ") + found());
}

void Node::ExpectArray() const {
  if (!value_->is_array()) Fail(std::string("expected an array, found ") + found());
}

// Recurses to the root and appends on the way back: "" at the root, then "items" without a dot,
// "[2]" because its parent is an array, and ".name", giving "items[2].name".
std::string Node::Path() const {
  if (parent_ == nullptr) return "";
  std::string path = parent_->Path();
  if (parent_->IsArray()) {
    path += "[" + std::to_string(index_) + "]";
  } else if (plainKey(key_)) {
    if (!path.empty()) path += '.';
    path += key_;
  } else {
    path += "[" + text::Quote(key_) + "]";
  }
  return path;
}

void Node::Fail(std::string_view problem) const {
  const std::string path = Path();
  throw Error("invalid JSON at " + (path.empty() ? std::string("the top level") : path) + ": " +
              std::string(problem));
}

void ReadDocument(std::string_view text, void (*read)(const Node&, void*), void* target) {
  const Json doc = ParseFirstValue(text);
  // The document and the root Node are gone once read returns, so what is to be kept must be
  // copied into target.
  read(Node(doc, nullptr, {}, 0), target);
}

}  // namespace vrn::platform::jsonform
