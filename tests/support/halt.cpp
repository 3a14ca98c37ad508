// The throwing halt handler.
#include "tests/support/halt.h"

#include "platform/runtime.h"

namespace {
[[noreturn]] void ThrowHalt(int code) { throw HaltCalled{code}; }
}  // namespace

void InstallThrowingHalt() { runtime::SetHaltHandler(ThrowHalt); }
