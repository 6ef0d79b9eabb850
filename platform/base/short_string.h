#pragma once
// Length-prefixed CP437 strings of fixed capacity, cut on assignment, as the period code kept them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct TextView {
  const uint8_t* Data = nullptr;
  std::size_t Size = 0;
  TextView() = default;
  TextView(const uint8_t* data, std::size_t size) : Data(data), Size(size) {}
  TextView(const char* text)  // NOLINT: literals read naturally at call sites
      : Data(reinterpret_cast<const uint8_t*>(text)), Size(std::strlen(text)) {}
  TextView(const std::string& text)  // NOLINT
      : Data(reinterpret_cast<const uint8_t*>(text.data())), Size(text.size()) {}
  TextView(std::string_view text)  // NOLINT
      : Data(reinterpret_cast<const uint8_t*>(text.data())), Size(text.size()) {}
};

template <std::size_t Capacity>
struct ShortString {
  static_assert(Capacity >= 1 && Capacity <= 255, "a length byte holds at most 255");
  uint8_t Length = 0;
  uint8_t Chars[Capacity] = {};

  ShortString() = default;
  ShortString(TextView text) { Assign(text); }               // NOLINT
  ShortString(const char* text) { Assign(TextView(text)); }  // NOLINT
  template <std::size_t Other>
  ShortString(const ShortString<Other>& other) {  // NOLINT
    Assign(other.View());
  }

  void Assign(TextView text) {
    Length = static_cast<uint8_t>(text.Size < Capacity ? text.Size : Capacity);
    if (Length) std::memcpy(Chars, text.Data, Length);
  }
  void Append(uint8_t c) {
    if (Length < Capacity) Chars[Length++] = c;
  }
  void Clear() { Length = 0; }
  TextView View() const { return TextView(Chars, Length); }
  operator TextView() const { return View(); }  // NOLINT
  std::string_view Str() const { return {reinterpret_cast<const char*>(Chars), Length}; }
  bool operator==(std::string_view other) const { return Str() == other; }
  // Characters are numbered from 1, as in the period code.
  uint8_t At(std::size_t index) const { return Chars[index - 1]; }
  static constexpr std::size_t capacity() { return Capacity; }
};

using String255 = ShortString<255>;
