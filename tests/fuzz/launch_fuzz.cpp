// Any bytes as a host's drop file (each format, and the format guessed from the content) and as
// a sysop's BBS description: every field in its range, every error one line, nothing crashes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/launch/description.h"
#include "tools/launch/dropfile.h"

namespace {

// Empty until the first input has made the temporary file. Later inputs overwrite that same file,
// and the exit handler unlinks it.
std::string descriptionPath;
void RemoveDescription() { unlink(descriptionPath.c_str()); }

void CheckDropFile(std::string_view text, DropFormat format) {
  std::variant<DropInfo, DropError> result = ParseDropFile(text, format);
  if (auto* info = std::get_if<DropInfo>(&result)) {
    // The last test ties two fields together: local must be true exactly when the line is empty,
    // so a local session with a line fails, and so does a remote one without.
    if (info->securityLevel < 0 || info->securityLevel > 65535 || info->minutesLeft < 0 || info->minutesLeft > 99999 ||
        info->node < 0 || info->node > 255 || info->screenLength < 0 || info->screenLength > 255 ||
        info->realName.empty() || (info->local != info->line.empty()))
      std::abort();
  } else if (std::get<DropError>(result).what.find('\n') != std::string::npos) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Each parser also gets text meant for the other formats, so it has to refuse it with an error
  // and not run past it.
  for (DropFormat format : {DropFormat::Door32, DropFormat::DoorSys, DropFormat::DorInfo}) CheckDropFile(text, format);
  if (std::optional<DropFormat> format = DetectFormat("drop", text)) CheckDropFile(text, *format);

  // Only the name from mkstemp is kept, so its descriptor is closed at once. If the call fails the
  // path stays empty and the next input tries again.
  if (descriptionPath.empty()) {
    char pattern[] = "/tmp/vorlix-launch-fuzz-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return 0;
    close(fd);
    descriptionPath = pattern;
    std::atexit(RemoveDescription);
  }
  // Mode "wb" truncates, so no bytes of a longer earlier input remain. The fclose must come before
  // ReadDescription, or the data could still sit in the stdio buffer.
  FILE* out = std::fopen(descriptionPath.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  DescriptionResult result = ReadDescription(descriptionPath);
  for (const std::string& error : result.errors)
    if (error.find('\n') != std::string::npos) std::abort();
  // Conferences are checked even when errors were reported, so a partly accepted description must
  // keep its ranges too.
  for (const ConferenceDescription& c : result.description.conferences)
    if (c.number < 1 || c.number > 255 || c.level < 0 || c.level > 65535) std::abort();
  return 0;
}
