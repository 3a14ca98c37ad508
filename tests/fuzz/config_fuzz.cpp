// Any file as VORLIX.CFG, read through the DOS text file layer: every value within its
// capacity, the run never ends early. The file lives in memory (a memfd named by its
// /proc/self/fd path), so no input touches the disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "lister/config.h"
#include "lister/state.h"
#include "platform/dos.h"

namespace {
int MemoryFile() {
  static const int fd = memfd_create("vorlix-config-fuzz", MFD_CLOEXEC);
  return fd;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) __builtin_trap();
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) __builtin_trap();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);

  dos::TextFile file;
  if (dos::OpenRead(file, path) != 0) __builtin_trap();
  ReadListerConfig(file);
  dos::Close(file);
  if (Config.titleText.Length() > 255) __builtin_trap();
  for (const CountedString& colour : Config.colours)
    if (colour.Length() > 4) __builtin_trap();
  return 0;
}
