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
#include <optional>
#include <memory>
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

class boolValue final : public Getter, public BoolFlag {
 public:
  explicit boolValue(std::shared_ptr<bool> variable) : variable_(std::move(variable)) {}
  void Set(const std::string& text) override;
  std::string String() const override { return *variable_ ? "true" : "false"; }
  std::any Get() const override { return *variable_; }
  bool IsBoolFlag() const override { return true; }

 private:
  std::shared_ptr<bool> variable_;
};

template <class T>
class integerValue final : public Getter {
  static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= 8);

 public:
  explicit integerValue(std::shared_ptr<T> variable) : variable_(std::move(variable)) {}

  void Set(const std::string& text) override {
    constexpr int bits = std::numeric_limits<T>::digits + (std::numeric_limits<T>::is_signed ? 1 : 0);
    if constexpr (std::numeric_limits<T>::is_signed) {
      store(ParseSigned(text, bits));
    } else {
      store(ParseUnsigned(text, bits));
    }
  }
  std::string String() const override { return std::to_string(*variable_); }
  std::any Get() const override { return *variable_; }

 private:
  template <class P>
  void store(const P& parsed) {
    *variable_ = static_cast<T>(parsed.value);
    if (!parsed.error.empty()) throw Error(parsed.error);
  }

  std::shared_ptr<T> variable_;
};

// Signed and unsigned integers of the machine word (long is as wide as a
// pointer on the platforms we build for) and of 64 bits. Where both widths
// are the same type the two kinds are one.
using intValue = integerValue<long>;
using int64Value = integerValue<std::int64_t>;
using uintValue = integerValue<unsigned long>;
using uint64Value = integerValue<std::uint64_t>;

class stringValue final : public Getter {
 public:
  explicit stringValue(std::shared_ptr<std::string> variable) : variable_(std::move(variable)) {}
  void Set(const std::string& text) override { *variable_ = text; }
  std::string String() const override { return *variable_; }
  std::any Get() const override { return *variable_; }

 private:
  std::shared_ptr<std::string> variable_;
};

class float64Value final : public Getter {
 public:
  explicit float64Value(std::shared_ptr<double> variable) : variable_(std::move(variable)) {}
  void Set(const std::string& text) override;
  std::string String() const override { return FormatFloat(*variable_); }
  std::any Get() const override { return *variable_; }

 private:
  std::shared_ptr<double> variable_;
};

class durationValue final : public Getter {
 public:
  explicit durationValue(std::shared_ptr<Duration> variable) : variable_(std::move(variable)) {}
  void Set(const std::string& text) override;
  std::string String() const override { return FormatDuration(*variable_); }
  std::any Get() const override { return *variable_; }

 private:
  std::shared_ptr<Duration> variable_;
};

}  // namespace vrn::varik
