/*
 * Holds the settings set together. Each typed registration call writes the default into a
 * variable, wraps it in a value of the matching kind and ends in Var, which files it in settings_
 * under its name. Init and Load then pass that map to the sources, from the last to the first.
 * Settings have to be registered before Init, since the sources are shown what the map holds at
 * that moment.
 */
#include "varik/varik.h"

#include <fmt/format.h>

#include <iostream>

namespace vrn::varik {

// Only the address of output is kept, so the stream must outlive the set.
Varik::Varik(std::string name, std::vector<std::shared_ptr<Source>> sources, std::ostream& output)
    : sources_(std::move(sources)), name_(std::move(name)), output_(&output) {}

Varik New(std::string name, std::vector<std::shared_ptr<Source>> sources) {
  return Varik(std::move(name), std::move(sources), std::cerr);
}

// Refuses a known name before touching the map, so the earlier setting stays as it was. The typed
// calls have already written the default into their variable by then. The lookup needs no
// temporary string because SettingMap compares with std::less<>.
Varik& Varik::Var(std::shared_ptr<Value> value, std::string_view name, std::string_view usage) {
  if (settings_.contains(name)) {
    const std::string message = name_.empty() ? fmt::format("setting redefined: {}", name)
                                              : fmt::format("{} setting redefined: {}", name_, name);
    *output_ << message << '\n';
    platform::abort::Throw(message);
  }
  // Must be read before value is moved into the Setting, which leaves value null. Later calls of
  // Set do not change this text.
  std::string defValue = value->String();
  settings_.emplace(std::string(name),
                    Setting{std::string(name), std::string(usage), std::move(value), std::move(defValue)});
  return *this;
}

// boolValue, unlike a plain basicValue<bool>, also answers true to IsBoolFlag.
Varik& Varik::BoolVar(bool& variable, std::string_view name, bool value, std::string_view usage) {
  return withDefault<boolValue>(variable, value, name, usage);
}

// The type is written varik::Duration because the member function Duration hides the plain name
// inside the class.
Varik& Varik::DurationVar(varik::Duration& variable, std::string_view name, varik::Duration value,
                          std::string_view usage) {
  return withDefault<durationValue>(variable, value, name, usage);
}

Varik& Varik::Float64Var(double& variable, std::string_view name, double value, std::string_view usage) {
  return withDefault<float64Value>(variable, value, name, usage);
}

Varik& Varik::Int64Var(std::int64_t& variable, std::string_view name, std::int64_t value, std::string_view usage) {
  return withDefault<int64Value>(variable, value, name, usage);
}

Varik& Varik::IntVar(long& variable, std::string_view name, long value, std::string_view usage) {
  return withDefault<intValue>(variable, value, name, usage);
}

// The default comes in by value, so Fields::Field can pass the same string as variable and
// default: the copy exists before the variable is assigned.
Varik& Varik::StringVar(std::string& variable, std::string_view name, std::string value, std::string_view usage) {
  return withDefault<stringValue>(variable, std::move(value), name, usage);
}

Varik& Varik::Uint64Var(std::uint64_t& variable, std::string_view name, std::uint64_t value, std::string_view usage) {
  return withDefault<uint64Value>(variable, value, name, usage);
}

Varik& Varik::UintVar(unsigned long& variable, std::string_view name, unsigned long value, std::string_view usage) {
  return withDefault<uintValue>(variable, value, name, usage);
}

// This and the calls below return a handle that shares ownership with the set, so the variable
// lives until both have let go.
std::shared_ptr<bool> Varik::Bool(std::string_view name, bool value, std::string_view usage) {
  return make<boolValue>(value, name, usage);
}

std::shared_ptr<varik::Duration> Varik::Duration(std::string_view name, varik::Duration value, std::string_view usage) {
  return make<durationValue>(value, name, usage);
}

std::shared_ptr<double> Varik::Float64(std::string_view name, double value, std::string_view usage) {
  return make<float64Value>(value, name, usage);
}

std::shared_ptr<std::int64_t> Varik::Int64(std::string_view name, std::int64_t value, std::string_view usage) {
  return make<int64Value>(value, name, usage);
}

std::shared_ptr<long> Varik::Int(std::string_view name, long value, std::string_view usage) {
  return make<intValue>(value, name, usage);
}

std::shared_ptr<std::string> Varik::String(std::string_view name, std::string value, std::string_view usage) {
  return make<stringValue>(std::move(value), name, usage);
}

std::shared_ptr<std::uint64_t> Varik::Uint64(std::string_view name, std::uint64_t value, std::string_view usage) {
  return make<uint64Value>(value, name, usage);
}

std::shared_ptr<unsigned long> Varik::Uint(std::string_view name, unsigned long value, std::string_view usage) {
  return make<uintValue>(value, name, usage);
}

// An exception from a source ends the loop, so the sources listed before it are not initialised.
void Varik::Init() {
  for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) (*it)->Init(settings_);
}

// Later writes replace earlier ones: if the last source sets port to 9000 and the first to 9001,
// 9001 remains. A throw keeps what the sources already run have written.
void Varik::Load() {
  for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) (*it)->Load(settings_);
}

}  // namespace vrn::varik
