// The table of lines bound to COM ports 1..8.
#include "platform/line.h"

namespace line {

namespace {
Line* bound[9] = {};
}

Line* Bound(int com) { return com >= 1 && com <= 8 ? bound[com] : nullptr; }

void Bind(int com, Line* value) {
  if (com >= 1 && com <= 8) bound[com] = value;
}

}  // namespace line
