// Reals of the host records; the field tables.
#include "session/records.h"

#include <cstring>

// Reals go through a 64-bit integer, shifted in or out one byte at a time with the lowest at
// `offset`, so the stored order does not depend on the machine's.
template <size_t N>
double ByteRecord<N>::GetReal(uint16_t offset) const {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[offset + i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

template <size_t N>
void ByteRecord<N>::SetReal(uint16_t offset, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Both sizes are instantiated here because GetReal and SetReal have no body in the header.
template struct ByteRecord<10000>;
template struct ByteRecord<1453>;

std::span<const FieldInfo> NodeConfigRecord::Fields() { return config_field::kAll; }
std::span<const FieldInfo> DoorDropRecord::Fields() { return drop_field::kAll; }
