#pragma once
// The value kinds of settings, one per kind of variable. Each fills a variable
// that it shares with its owner: a caller's variable (see Borrow) or one the
// settings set made.
//
// A kind that rejects a text still writes what parsing gave: false for truth
// values, 0 for a malformed number, the nearest limit for one out of range,
// the zero duration.

#include "varik/value.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vrn::varik {

using Duration = std::chrono::nanoseconds;

// A shared handle on a variable that the caller owns and keeps alive.
template <class T>
std::shared_ptr<T> Borrow(T& variable) {
  return std::shared_ptr<T>(std::shared_ptr<T>(), &variable);
}

// What parsing a text gave: the value to store and, when the text was
// rejected, why (empty when accepted).
template <class T>
struct Parsed {
  T value{};
  std::string error;
};

// The truth-value texts 1 t T TRUE true True and 0 f F FALSE false False.
Parsed<bool> ParseTruth(std::string_view text);
// Integers with an optional sign (unsigned: none) in decimal, in hexadecimal
// after "0x" or "0X", or in octal after a leading "0", within the given width.
Parsed<std::int64_t> ParseSigned(std::string_view text, int bits);
Parsed<std::uint64_t> ParseUnsigned(std::string_view text, int bits);
// A decimal number with optional fraction and exponent, such as -1.5e3.
Parsed<double> ParseFloat(std::string_view text);
// The shortest text that reads back to the same number; exponent form when the
// decimal exponent is below -4 or at least 6 (1e+06, 1.5e-05).
std::string FormatFloat(double v);
// A signed sequence of decimal numbers, each with an optional fraction and a
// unit (ns, us, µs, ms, s, m, h), such as 1h30m or -1.5s.
Parsed<Duration> ParseDuration(std::string_view text);
// 1h30m0s, 2.5s, 250ms, 1.5µs, 0s.
std::string FormatDuration(Duration d);

// How a kind of variable is read from and written as text; integers here,
// the other kinds below.
template <class T>
struct TextForm {
  static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= 8);
  static constexpr int kBits = std::numeric_limits<T>::digits + (std::numeric_limits<T>::is_signed ? 1 : 0);

  static Parsed<T> Parse(std::string_view text) {
    if constexpr (std::numeric_limits<T>::is_signed) {
      const auto p = ParseSigned(text, kBits);
      return {static_cast<T>(p.value), p.error};
    } else {
      const auto p = ParseUnsigned(text, kBits);
      return {static_cast<T>(p.value), p.error};
    }
  }
  static std::string Format(T v) { return std::to_string(v); }
};

template <>
struct TextForm<bool> {
  static Parsed<bool> Parse(std::string_view text) { return ParseTruth(text); }
  static std::string Format(bool v) { return v ? "true" : "false"; }
};

template <>
struct TextForm<std::string> {
  static Parsed<std::string> Parse(std::string_view text) { return {std::string(text), ""}; }
  static std::string Format(const std::string& v) { return v; }
};

template <>
struct TextForm<double> {
  static Parsed<double> Parse(std::string_view text) { return ParseFloat(text); }
  static std::string Format(double v) { return FormatFloat(v); }
};

template <>
struct TextForm<Duration> {
  static Parsed<Duration> Parse(std::string_view text) { return ParseDuration(text); }
  static std::string Format(Duration v) { return FormatDuration(v); }
};

template <class T>
class basicValue : public Getter {
 public:
  explicit basicValue(std::shared_ptr<T> variable) : variable_(std::move(variable)) {}

  void Set(const std::string& text) override {
    Parsed<T> parsed = TextForm<T>::Parse(text);
    *variable_ = std::move(parsed.value);
    if (!parsed.error.empty()) throw Error(parsed.error);
  }
  std::string String() const override { return TextForm<T>::Format(*variable_); }
  std::any Get() const override { return *variable_; }

 private:
  std::shared_ptr<T> variable_;
};

class boolValue final : public basicValue<bool>, public BoolFlag {
 public:
  using basicValue::basicValue;
  bool IsBoolFlag() const override { return true; }
};

// Signed and unsigned integers of the machine word (long is as wide as a
// pointer on the platforms we build for) and of 64 bits. Where both widths
// are the same type the two kinds are one.
using intValue = basicValue<long>;
using int64Value = basicValue<std::int64_t>;
using uintValue = basicValue<unsigned long>;
using uint64Value = basicValue<std::uint64_t>;
using stringValue = basicValue<std::string>;
using float64Value = basicValue<double>;
using durationValue = basicValue<Duration>;

}  // namespace vrn::varik
