// tset: a small set of enumeration values held as bits, the shape of the class library's sets
// (font styles, grid options, shift state, draw state).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace sorvel {

template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E item : items) bits_ |= Bit(item);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet set;
    set.bits_ = bits;
    return set;
  }

  constexpr bool Contains(E item) const { return (bits_ & Bit(item)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr TSet& Include(E item) { bits_ |= Bit(item); return *this; }
  constexpr TSet& Exclude(E item) { bits_ &= ~Bit(item); return *this; }

  constexpr TSet operator+(TSet other) const { return FromBits(bits_ | other.bits_); }
  constexpr TSet operator-(TSet other) const { return FromBits(bits_ & ~other.bits_); }
  constexpr TSet operator*(TSet other) const { return FromBits(bits_ & other.bits_); }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint32_t Bit(E item) { return uint32_t{1} << static_cast<unsigned>(item); }
  uint32_t bits_ = 0;
};

}  // namespace sorvel
