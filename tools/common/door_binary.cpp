// Finding the door next to this program.
#include "tools/common/door_binary.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

std::string DoorBinary() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    std::filesystem::path beside = std::filesystem::path(self).parent_path() / "vorlix";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return "vorlix";
}
