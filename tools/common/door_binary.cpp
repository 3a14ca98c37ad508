// Finding the door next to this program.
#include "tools/common/door_binary.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

// Finds the running program's directory through /proc/self/exe and prefers an executable vorlix
// there to the bare name.
std::filesystem::path ProgramDir() {
  char self[PATH_MAX];
  // readlink adds no closing zero, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = '\0';
  return std::filesystem::path(self).parent_path();
}

std::string DoorBinary() {
  const std::filesystem::path dir = ProgramDir();
  if (!dir.empty() && access((dir / "vorlix").c_str(), X_OK) == 0) return (dir / "vorlix").string();
  return "vorlix";
}
