// Any bytes as a conference data file followed by door parameters (split at the first NUL):
// the default area, the request and the area-word check never fail, and a word that passes
// the check has no separator in it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lister/areas.h"
#include "session/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  std::string_view confData = input.substr(0, split);
  const std::string_view params = split == std::string_view::npos ? std::string_view()
                                                                  : input.substr(split + 1);

  const std::optional<int32_t> area = DefaultFileArea([&confData](CountedString& line) {
    if (confData.empty()) return false;
    const size_t end = confData.find('\n');
    std::string_view text = confData.substr(0, end);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line = text;
    confData = end == std::string_view::npos ? std::string_view() : confData.substr(end + 1);
    return true;
  });
  if (area && *area < 0) __builtin_trap();

  const CountedString doorParams(params.substr(0, 255));
  const AreaRequest request = RequestedArea(doorParams);
  const CountedString word = WordAt(doorParams, 2);
  if (request == AreaRequest::Named && word.Empty()) __builtin_trap();
  if (IsPlainAreaWord(word) && (word.Pos("\\") != 0 || word.Pos("/") != 0 || word.Pos(":") != 0))
    __builtin_trap();
  return 0;
}
