// Binding the lines named in the environment to COM ports.
#include "platform/linux/lines.h"

namespace linux_lines {

void BindFromEnvironment() {}

}  // namespace linux_lines
