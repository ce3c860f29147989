#pragma once
// Output written through a pointer. The escapers know the most a text can
// grow by, so they ask for that much room once and write byte by byte (or
// sixteen at a time) without a bounds check per byte. The string is grown
// ahead of the writes and cut back to what was written when the sink ends.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace vrn::platform::tmpl::detail {

// Copies n <= 16 bytes with overlapping moves, without a call: most texts
// between actions and many values are this short.
inline void CopyShort(char* d, const char* s, std::size_t n) noexcept {
  if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n > 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

class Sink {
 public:
  explicit Sink(std::string& out) noexcept : out_(out), len_(out.size()) {}
  ~Sink() { out_.resize(len_); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Room for n bytes after what was written; Wrote says where the writing ended.
  char* Room(std::size_t n) {
    if (out_.size() - len_ < n) grow(n);
    return out_.data() + len_;
  }
  void Wrote(const char* end) noexcept { len_ = static_cast<std::size_t>(end - out_.data()); }

  void Append(std::string_view s) {
    const std::size_t n = s.size();
    if (n == 0) return;
    char* const d = Room(n);
    if (n <= 16) CopyShort(d, s.data(), n);
    else std::memcpy(d, s.data(), n);
    len_ += n;
  }
  void Append(char c) {
    *Room(1) = c;
    ++len_;
  }
  std::size_t Size() const noexcept { return len_; }

 private:
  // Doubles the written part of the string, but takes what it holds already
  // before it reallocates.
  void grow(std::size_t n) {
    const std::size_t need = len_ + n;
    std::size_t size = 2 * out_.size() + 64;
    if (size > out_.capacity() && need <= out_.capacity()) size = out_.capacity();
    out_.resize(size < need ? need : size);
  }

  std::string& out_;
  std::size_t len_;
};

}  // namespace vrn::platform::tmpl::detail
