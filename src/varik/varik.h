#pragma once
// Sets of named, typed settings filled from several sources (the command line,
// an INI file). A program registers each setting with a name, a usage text and
// a default, one by one or by binding a whole record, then runs Init and Load
// once each; every source writes the values it holds into the variables.
//
// Sources run from the last to the first, so the first source given to New
// has the last word: New("main", {commandLine, iniFile}) gives
// defaults < INI file < command line.

#include "platform/abort/abort.h"
#include "varik/value.h"
#include "varik/values.h"

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vrn::varik {

struct Setting {
  std::string Name;
  std::string Usage;
  std::shared_ptr<varik::Value> Value;
  std::string DefValue;  // the value's text at registration
};

using SettingMap = std::map<std::string, Setting, std::less<>>;

class Source {
 public:
  virtual ~Source() = default;
  virtual void Init(const SettingMap& settings) = 0;
  // Writes the values this source holds into the settings' variables; throws
  // on a failure (a std::runtime_error naming what went wrong).
  virtual void Load(const SettingMap& settings) = 0;
};

class Fields;

// Registering a name twice prints one line to the set's output and aborts.
class Varik {
 public:
  Varik(std::string name, std::vector<std::shared_ptr<Source>> sources, std::ostream& output);

  Varik& Var(std::shared_ptr<Value> value, std::string_view name, std::string_view usage);

  // Each writes value (the default) into the variable, which must outlive the set's use.
  Varik& BoolVar(bool& variable, std::string_view name, bool value, std::string_view usage);
  Varik& DurationVar(varik::Duration& variable, std::string_view name, varik::Duration value, std::string_view usage);
  Varik& Float64Var(double& variable, std::string_view name, double value, std::string_view usage);
  Varik& Int64Var(std::int64_t& variable, std::string_view name, std::int64_t value, std::string_view usage);
  Varik& IntVar(long& variable, std::string_view name, long value, std::string_view usage);
  Varik& StringVar(std::string& variable, std::string_view name, std::string value, std::string_view usage);
  Varik& Uint64Var(std::uint64_t& variable, std::string_view name, std::uint64_t value, std::string_view usage);
  Varik& UintVar(unsigned long& variable, std::string_view name, unsigned long value, std::string_view usage);

  // The same over a new variable that the caller and the set share.
  std::shared_ptr<bool> Bool(std::string_view name, bool value, std::string_view usage);
  std::shared_ptr<varik::Duration> Duration(std::string_view name, varik::Duration value, std::string_view usage);
  std::shared_ptr<double> Float64(std::string_view name, double value, std::string_view usage);
  std::shared_ptr<std::int64_t> Int64(std::string_view name, std::int64_t value, std::string_view usage);
  std::shared_ptr<long> Int(std::string_view name, long value, std::string_view usage);
  std::shared_ptr<std::string> String(std::string_view name, std::string value, std::string_view usage);
  std::shared_ptr<std::uint64_t> Uint64(std::string_view name, std::uint64_t value, std::string_view usage);
  std::shared_ptr<unsigned long> Uint(std::string_view name, unsigned long value, std::string_view usage);

  // Binds every field that a record describes (see Fields): Using(&record).
  // The record's contents at this moment are the settings' defaults. Anything
  // but a pointer to such a record aborts.
  template <class T>
  Varik& Using(T&& record);

  void Init();
  void Load();

  const SettingMap& Settings() const { return settings_; }

 private:
  template <class V, class T>
  Varik& bind(std::shared_ptr<T> variable, std::string_view name, std::string_view usage) {
    return Var(std::make_shared<V>(std::move(variable)), name, usage);
  }
  template <class V, class T>
  Varik& withDefault(T& variable, T value, std::string_view name, std::string_view usage) {
    variable = std::move(value);
    return bind<V>(Borrow(variable), name, usage);
  }
  template <class V, class T>
  std::shared_ptr<T> make(T value, std::string_view name, std::string_view usage) {
    auto variable = std::make_shared<T>(std::move(value));
    bind<V>(variable, name, usage);
    return variable;
  }

  std::vector<std::shared_ptr<Source>> sources_;
  SettingMap settings_;
  std::string name_;
  std::ostream* output_;
};

// A set writing its duplicate-name message to standard error.
Varik New(std::string name, std::vector<std::shared_ptr<Source>> sources = {});

// What a bound record says about its fields. A record binds by offering
//
//   void Describe(varik::Fields& f) {
//     f.Field("port", Port, "Defines the port number VRN will listen to.");
//     ...
//   }
//
// naming each field once, in declaration order, with its setting's name and
// usage text. The field's exact type chooses its value kind: std::string,
// long, std::int64_t, unsigned long, std::uint64_t, bool, double, Duration,
// or a type that is itself a Value. Fields of any other type are not settings
// and are passed over.
class Fields {
 public:
  explicit Fields(Varik& settings) : settings_(settings) {}

  template <class T>
  void Field(std::string_view name, T& field, std::string_view usage = {});

 private:
  Varik& settings_;
};

template <class R>
concept BindableRecord = std::is_class_v<R> && !std::is_const_v<R> && requires(R & r, Fields& f) {
  r.Describe(f);
};

inline constexpr std::string_view kUsingNeedsPointer =
    "Using only supports pointers to structs. If configurationStructPtr isn't a pointer the fields of the struct "
    "can't be linked to their settings.";

template <class T>
Varik& Varik::Using(T&& record) {
  using P = std::remove_cvref_t<T>;
  if constexpr (std::is_pointer_v<P> && BindableRecord<std::remove_pointer_t<P>>) {
    if (record != nullptr) {
      Fields fields(*this);
      record->Describe(fields);
      return *this;
    }
  } else {
    (void)record;
  }
  platform::abort::Throw(std::string(kUsingNeedsPointer));
}

template <class T>
void Fields::Field(std::string_view name, T& field, std::string_view usage) {
  if constexpr (std::is_same_v<T, std::string>) {
    settings_.StringVar(field, name, field, usage);
  } else if constexpr (std::is_same_v<T, long>) {
    settings_.IntVar(field, name, field, usage);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    settings_.Int64Var(field, name, field, usage);
  } else if constexpr (std::is_same_v<T, unsigned long>) {
    settings_.UintVar(field, name, field, usage);
  } else if constexpr (std::is_same_v<T, Duration>) {
    settings_.DurationVar(field, name, field, usage);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    settings_.Uint64Var(field, name, field, usage);
  } else if constexpr (std::is_same_v<T, bool>) {
    settings_.BoolVar(field, name, field, usage);
  } else if constexpr (std::is_same_v<T, double>) {
    settings_.Float64Var(field, name, field, usage);
  } else if constexpr (std::is_base_of_v<Value, T>) {
    settings_.Var(Borrow<Value>(field), name, usage);
  }
}

}  // namespace vrn::varik
