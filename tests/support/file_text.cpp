// A whole file read as bytes.
#include "tests/support/file_text.h"

#include <fstream>
#include <sstream>

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
