// The flag file's 13-byte record, for the door, the host's tools and the tests: a length byte
// and a name of up to 12 characters padded with spaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lister/list_format.h"

namespace flag_record {

constexpr size_t kSize = 13;
constexpr size_t kNameWidth = listformat::kNameWidth;

// The name a record holds: up to the first space, within the length its first byte states
// (a length above 12 counts as 12). `record` is kSize bytes.
std::string Name(std::string_view record);

// The record for a name as the door writes it: length 12, the name cut or padded to 12.
std::string Encode(std::string_view name);
std::string EncodeAll(const std::vector<std::string>& names);

// The names of a flag file's records in order; a trailing part shorter than a record is none.
std::vector<std::string> Names(std::string_view file);

}  // namespace flag_record
