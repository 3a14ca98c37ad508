// The sysop's terminal view and the screen dump.
#include "platform/linux/terminal_view.h"

namespace terminal_view {

void StartFromEnvironment() {}

}  // namespace terminal_view
