/*
 * Turns the call stack into readable text and throws it along with a message. Throw builds an
 * Abort, whose constructor captures the stack at once, before unwinding removes the frames. Each
 * raw frame goes through the demangler, which hands back the raw text when it cannot do better.
 */
#include "platform/abort/abort.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace vrn::platform::abort {
namespace {

// backtrace_symbols gives "binary(mangled+0x12) [0xaddr]"; the mangled name is
// turned back into C++ where possible.
std::string demangledFrame(const char* symbol) {
  std::string s(symbol);
  const auto open = s.find('(');
  const auto plus = s.find('+', open == std::string::npos ? 0 : open);
  // In "app(+0x12)" plus equals open + 1: there is no name to demangle, so the frame stays as it
  // is.
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return s;
  const std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !name) return s;
  return s.substr(0, open + 1) + name.get() + s.substr(plus);
}

}  // namespace

std::string CaptureStack(int skip) {
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  const int n = backtrace(frames, kMaxFrames);
  // The array and its strings are one malloc block, so a single free releases both.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, n), &std::free);
  std::string out;
  for (int i = 1 + skip; i < n; ++i) {  // frame 0 is CaptureStack itself
    out += symbols ? demangledFrame(symbols.get()[i]) : std::string("?");
    out += '\n';
  }
  return out;
}

Abort::Abort(std::string message) : message_(std::move(message)), stack_(CaptureStack(1)) {}

void Throw(std::string message) { throw Abort(std::move(message)); }

}  // namespace vrn::platform::abort
