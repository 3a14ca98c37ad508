// The table of lines bound to COM ports 1..8.
#include "platform/line.h"

namespace line {

namespace {
Line* bound[kComPorts + 1] = {};
}

size_t Line::SendOne(uint8_t ch) { return Send(&ch, 1); }

Line* Bound(int com) { return com >= 1 && com <= kComPorts ? bound[com] : nullptr; }

void Bind(int com, Line* value) {
  if (com >= 1 && com <= kComPorts) bound[com] = value;
}

}  // namespace line
