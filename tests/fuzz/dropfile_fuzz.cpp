// Any bytes as a host's drop file, in each format and in the format guessed from its content:
// every field in its range, a caller's line exactly when the call is not local, every error one
// line, nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/launch/dropfile.h"

namespace {

void CheckDropFile(std::string_view text, DropFormat format) {
  std::variant<DropInfo, DropError> result = ParseDropFile(text, format);
  if (auto* info = std::get_if<DropInfo>(&result)) {
    if (info->securityLevel < 0 || info->securityLevel > 65535 || info->minutesLeft < 0 ||
        info->minutesLeft > 99999 || info->node < 0 || info->node > 255 || info->screenLength < 0 ||
        info->screenLength > 255 || info->realName.empty() || (info->local != info->line.empty()))
      std::abort();
  } else if (std::get<DropError>(result).what.find('\n') != std::string::npos) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (DropFormat format : {DropFormat::Door32, DropFormat::DoorSys, DropFormat::DorInfo})
    CheckDropFile(text, format);
  if (std::optional<DropFormat> format = DetectFormat("drop", text)) CheckDropFile(text, *format);
  return 0;
}
