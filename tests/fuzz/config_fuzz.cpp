// Any file as VORLIX.CFG, read through the DOS text file layer: every value within its
// capacity, the run never ends early.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lister/config.h"
#include "lister/state.h"
#include "platform/dos.h"

namespace {
char fuzzPath[64];
void RemoveFuzzFile() { std::remove(fuzzPath); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzzPath[0] == 0) {
    std::snprintf(fuzzPath, sizeof fuzzPath, "/tmp/vorlix-config-fuzz-%d.cfg", static_cast<int>(getpid()));
    std::atexit(RemoveFuzzFile);
  }
  const char* path = fuzzPath;
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  dos::TextFile file;
  if (dos::OpenRead(file, path) != 0) __builtin_trap();
  ReadListerConfig(file);
  dos::Close(file);
  if (Config.titleText.Length() > 255) __builtin_trap();
  for (const CountedString& colour : Config.colours)
    if (colour.Length() > 4) __builtin_trap();
  return 0;
}
