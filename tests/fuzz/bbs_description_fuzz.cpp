// Any bytes as a sysop's BBS description (an INI file read through libinih): every error one
// line, every conference's number and level in range, nothing crashes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/launch/description.h"

namespace {

std::string descriptionPath;
void RemoveDescription() { unlink(descriptionPath.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (descriptionPath.empty()) {
    char pattern[] = "/tmp/vorlix-description-fuzz-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return 0;
    close(fd);
    descriptionPath = pattern;
    std::atexit(RemoveDescription);
  }
  FILE* out = std::fopen(descriptionPath.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  DescriptionResult result = ReadDescription(descriptionPath);
  for (const std::string& error : result.errors)
    if (error.find('\n') != std::string::npos) std::abort();
  for (const ConferenceDescription& c : result.description.conferences)
    if (c.number < 1 || c.number > 255 || c.level < 0 || c.level > 65535) std::abort();
  return 0;
}
