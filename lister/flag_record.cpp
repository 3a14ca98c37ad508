// The flag file's record, both ways.
#include "lister/flag_record.h"

#include <cstdint>

namespace flag_record {

std::string Name(std::string_view record) {
  // The cast keeps a length byte above 127 from comparing as a negative number; a stated length of
  // 200 is read as 12.
  const size_t length = static_cast<uint8_t>(record[0]) < kNameWidth
                            ? static_cast<uint8_t>(record[0])
                            : kNameWidth;
  const std::string_view name = record.substr(1, length);
  // With no space in the name, find gives npos and substr keeps all of it.
  return std::string(name.substr(0, name.find(' ')));
}

std::string Encode(std::string_view name) {
  std::string record(kSize, ' ');
  // The length is 12 even for a shorter name, so Name finds the end of "AB.TXT" by the padding
  // after it.
  record[0] = static_cast<char>(kNameWidth);
  record.replace(1, name.size() < kNameWidth ? name.size() : kNameWidth,
                 name.substr(0, kNameWidth));
  return record;
}

std::string EncodeAll(const std::vector<std::string>& names) {
  std::string file;
  for (const std::string& name : names) file += Encode(name);
  return file;
}

std::vector<std::string> Names(std::string_view file) {
  std::vector<std::string> names;
  for (size_t at = 0; at + kSize <= file.size(); at += kSize)
    names.push_back(Name(file.substr(at, kSize)));
  return names;
}

}  // namespace flag_record
