/*
 * Carries out the functions that a template calls by name. FindBuiltin turns a name into a
 * Builtin, and CallBuiltin runs it on arguments that are already evaluated, either directly or
 * through the helpers above it. A wrong count, kind or index is reported by throwing Failure from
 * fail, so the helpers return only valid results. The two logical operators have names here but
 * are refused by CallBuiltin, because the executor evaluates them.
 */
#include "platform/tmpl/builtins.h"

#include <fmt/format.h>

#include <array>

#include "platform/tmpl/escapers.h"
#include "platform/tmpl/format.h"

namespace vrn::platform::tmpl::detail {
namespace {

using Kind = Value::Kind;

// Being noreturn, it can end a switch case or a function that returns a value without a break or
// return after it.
[[noreturn]] void fail(std::string msg) { throw Failure(std::move(msg)); }

void arity(std::string_view name, Args args, std::size_t want) {
  if (args.size() != want) fail(fmt::format("wrong number of args for {}: want {} got {}", name, want, args.size()));
}

// The kinds that compare by value.
enum class Basic { Bool, Int, Float, String, Other };

// String and HTML share a class, so they compare with each other by their text. Int and Float are
// separate, so comparing 1 with 1.0 is an error and not a conversion.
Basic basic(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool: return Basic::Bool;
    case Kind::Int: return Basic::Int;
    case Kind::Double: return Basic::Float;
    case Kind::String:
    case Kind::HTML: return Basic::String;
    default: return Basic::Other;
  }
}

bool isNil(const Value& v) { return v.IsNull(); }

// Compares by value within one basic class. Null against a bool, number or text is simply unequal,
// while two different non-null classes, such as a number and a text, throw.
bool equal(const Value& a, const Value& b) {
  const Basic ka = basic(a), kb = basic(b);
  if (ka != kb) {
    if (isNil(a) || isNil(b)) return false;
    if (a.kind() == Kind::Record && b.kind() == Kind::Record) return false;
    fail("incompatible types for comparison");
  }
  switch (ka) {
    case Basic::Bool: return a.AsBool() == b.AsBool();
    case Basic::Int: return a.AsInt() == b.AsInt();
    case Basic::Float: return a.AsDouble() == b.AsDouble();
    case Basic::String: return a.AsString() == b.AsString();
    case Basic::Other: break;
  }
  // Only kinds outside the basic classes get here. Two nulls are equal, and one null equals
  // nothing else.
  if (isNil(a) || isNil(b)) return isNil(a) && isNil(b);
  if (a.kind() != b.kind()) fail("incompatible types for comparison");
  switch (a.kind()) {
    case Kind::Time: return a.AsTime() == b.AsTime();
    // Records are equal by identity, not by their fields. The type is compared as well, since in
    // C++ an object and its first member can share an address.
    case Kind::Record: return a.RecordPointer() == b.RecordPointer() && &a.Type() == &b.Type();
    default: fail(fmt::format("non-comparable type {}", a.TypeName()));
  }
}

bool less(const Value& a, const Value& b) {
  const Basic ka = basic(a), kb = basic(b);
  if (ka == Basic::Bool || ka == Basic::Other || kb == Basic::Bool || kb == Basic::Other)
    fail("invalid type for comparison");
  if (ka != kb) fail("incompatible types for comparison");
  switch (ka) {
    case Basic::Int: return a.AsInt() < b.AsInt();
    case Basic::Float: return a.AsDouble() < b.AsDouble();
    // Only texts are left here, because the checks above refused Bool and Other.
    default: return a.AsString() < b.AsString();
  }
}

// cap is exclusive, so the result lies in 0 to cap - 1 and a cap of 0 refuses every index. The
// sign is tested before the cast, which would turn a negative index into a huge one.
int64_t indexArg(const Value& v, std::size_t cap) {
  if (v.kind() != Kind::Int) fail(fmt::format("cannot index slice/array with type {}", v.TypeName()));
  const int64_t i = v.AsInt();
  if (i < 0 || static_cast<uint64_t>(i) >= cap) fail(fmt::format("index out of range: {}", i));
  return i;
}

// Applies the indexes from left to right, each to the result of the one before: a map with "a" and
// then 2 gives the third element of the list under "a". With no index the item itself comes back.
Value index(Args args) {
  if (args.empty()) fail("wrong number of args for index: want at least 1 got 0");
  Value item = args[0];
  for (const auto& ix : args.subspan(1)) {
    switch (item.kind()) {
      case Kind::List: {
        item = item.KeepingAlive(item.ListAt(static_cast<std::size_t>(indexArg(ix, item.ListSize()))));
        break;
      }
      case Kind::String:
      case Kind::HTML: {
        const auto s = item.AsString();
        // Texts are indexed by byte and give a number. The cast through unsigned char keeps bytes
        // from 128 up in 128 to 255 instead of negative.
        item = Value(static_cast<int64_t>(static_cast<unsigned char>(s[static_cast<std::size_t>(indexArg(ix, s.size()))])));
        break;
      }
      case Kind::Map: {
        if (basic(ix) != Basic::String) fail(fmt::format("value has type {}; should be string", ix.TypeName()));
        const auto& m = item.AsMap();
        auto it = m.find(ix.AsString());
        // An absent key is not an error by itself, but a further index on the Missing value fails
        // below.
        item = it == m.end() ? Value::Missing() : item.KeepingAlive(it->second);
        break;
      }
      case Kind::Missing:
      case Kind::Null:
        fail("index of untyped nil");
      default:
        fail(fmt::format("can't index item of type {}", item.TypeName()));
    }
  }
  return item;
}

Value slice(Args args) {
  if (args.empty()) fail("wrong number of args for slice: want at least 1 got 0");
  const Value& item = args[0];
  const auto idx = args.subspan(1);
  if (idx.size() > 3) fail(fmt::format("too many slice indexes: {}", idx.size()));
  std::size_t size = 0;
  if (item.kind() == Kind::String || item.kind() == Kind::HTML) {
    if (idx.size() == 3) fail("cannot 3-index slice a string");
    size = item.AsString().size();
  } else if (item.kind() == Kind::List) {
    size = item.ListSize();
  } else {
    fail(fmt::format("can't slice item of type {}", item.TypeName()));
  }
  // Defaults cover the whole item, and given indexes replace them in order. For "hello" with 1 and
  // 3 this becomes 1, 3, 5 and the result is "el".
  std::array<std::size_t, 3> ix{0, size, size};
  // The limit is size + 1 because an index may equal the size: slicing three elements from 3 gives
  // an empty part.
  for (std::size_t i = 0; i < idx.size(); ++i) ix[i] = static_cast<std::size_t>(indexArg(idx[i], size + 1));
  if (ix[0] > ix[1]) fail(fmt::format("invalid slice index: {} > {}", ix[0], ix[1]));
  // The third index is only checked; it does not change the result.
  if (idx.size() == 3 && ix[1] > ix[2]) fail(fmt::format("invalid slice index: {} > {}", ix[1], ix[2]));
  if (item.kind() == Kind::List) {
    List part;
    part.reserve(ix[1] - ix[0]);
    for (std::size_t i = ix[0]; i < ix[1]; ++i) part.push_back(item.ListAt(i));
    return Value(std::move(part));
  }
  const auto part = item.AsString().substr(ix[0], ix[1] - ix[0]);
  // The part keeps the kind of its source, so a piece of HTML stays HTML.
  return item.KeepingAlive(item.kind() == Kind::HTML ? Value::RefHTML(part) : Value::Ref(part));
}

// For texts this counts bytes, so a character that takes two bytes in UTF-8 counts as 2.
Value length(Args args) {
  arity("len", args, 1);
  const Value& v = args[0];
  switch (v.kind()) {
    case Kind::String:
    case Kind::HTML: return Value(static_cast<int64_t>(v.AsString().size()));
    case Kind::List: return Value(static_cast<int64_t>(v.ListSize()));
    case Kind::Map: return Value(static_cast<int64_t>(v.AsMap().size()));
    case Kind::Missing:
    case Kind::Null: fail("len of nil pointer");
    default: fail(fmt::format("len of type {}", v.TypeName()));
  }
}

// The text that html, js and urlquery escape: the single text argument as it
// is, anything else printed.
std::string evalArgs(Args args) {
  if (args.size() == 1 && basic(args[0]) == Basic::String) return std::string(args[0].AsString());
  return Sprint(args);
}

}  // namespace

std::optional<Builtin> FindBuiltin(std::string_view name) {
  // The count must match the rows: a larger one would leave entries with an empty name, which an
  // empty search name would match.
  static constexpr std::array<std::pair<std::string_view, Builtin>, 19> kNames{{
      {"and", Builtin::And},      {"or", Builtin::Or},        {"not", Builtin::Not},
      {"eq", Builtin::Eq},        {"ne", Builtin::Ne},        {"lt", Builtin::Lt},
      {"le", Builtin::Le},        {"gt", Builtin::Gt},        {"ge", Builtin::Ge},
      {"len", Builtin::Len},      {"index", Builtin::Index},  {"slice", Builtin::Slice},
      {"print", Builtin::Print},  {"printf", Builtin::Printf}, {"println", Builtin::Println},
      {"html", Builtin::HTMLEscape}, {"js", Builtin::JSEscape}, {"urlquery", Builtin::URLQuery},
      {"call", Builtin::Call},
  }};
  for (const auto& [n, b] : kNames)
    if (n == name) return b;
  return std::nullopt;
}

Value CallBuiltin(Builtin b, std::string_view name, Args args) {
  switch (b) {
    case Builtin::Not:
      arity(name, args, 1);
      return Value(!args[0].Truth());
    case Builtin::Eq: {
      if (args.size() < 2) fail("missing argument for comparison");
      // The first argument is compared with the others in turn, stopping at the first match. So 1,
      // 1, "a" gives true, while 1, "a" throws.
      for (const auto& other : args.subspan(1))
        if (equal(args[0], other)) return Value(true);
      return Value(false);
    }
    case Builtin::Ne:
      arity(name, args, 2);
      return Value(!equal(args[0], args[1]));
    case Builtin::Lt:
      arity(name, args, 2);
      return Value(less(args[0], args[1]));
    case Builtin::Le:
      arity(name, args, 2);
      // less runs first and refuses bools and nulls, so le fails on them although eq accepts them.
      return Value(less(args[0], args[1]) || equal(args[0], args[1]));
    case Builtin::Gt:
      arity(name, args, 2);
      // Greater is derived as neither less nor equal: for 3 and 2 both are false, so the result is
      // true.
      return Value(!less(args[0], args[1]) && !equal(args[0], args[1]));
    case Builtin::Ge:
      arity(name, args, 2);
      return Value(!less(args[0], args[1]));
    case Builtin::Len: return length(args);
    case Builtin::Index: return index(args);
    case Builtin::Slice: return slice(args);
    case Builtin::Print: return Value(Sprint(args));
    case Builtin::Println: return Value(Sprintln(args));
    case Builtin::Printf:
      if (args.empty()) fail("wrong number of args for printf: want at least 1 got 0");
      if (basic(args[0]) != Basic::String)
        fail(fmt::format("wrong type for value; expected string; got {}", args[0].TypeName()));
      return Value(Sprintf(args[0].AsString(), args.subspan(1)));
    case Builtin::HTMLEscape: {
      std::string out;
      AppendHTMLEscaped(evalArgs(args), out);
      return Value(std::move(out));
    }
    case Builtin::JSEscape: {
      std::string out;
      AppendJSStrEscaped(evalArgs(args), out);
      return Value(std::move(out));
    }
    case Builtin::URLQuery: {
      std::string out;
      AppendQueryEscaped(evalArgs(args), out);
      return Value(std::move(out));
    }
    case Builtin::Call: {
      if (args.empty()) fail("wrong number of args for call: want at least 1 got 0");
      if (args[0].kind() != Kind::Func) fail(fmt::format("non-function of type {}", args[0].TypeName()));
      // A Failure keeps its own message, and other standard exceptions become a Failure with a
      // prefix. An exception that is neither passes through both handlers unchanged.
      try {
        return args[0].AsFunc()(args.subspan(1));
      } catch (const Failure&) {
        throw;
      } catch (const std::exception& e) {
        fail(fmt::format("error calling call: {}", e.what()));
      }
    }
    // The arguments are already evaluated here, too late to stop at the deciding one, so both
    // operators end in the failure below.
    case Builtin::And:
    case Builtin::Or: break;
  }
  fail(fmt::format("{} is evaluated by the executor", name));
}

}  // namespace vrn::platform::tmpl::detail
