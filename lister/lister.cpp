// The run of the door from its initialisers to its exit.
#include "lister/lister.h"

#include "platform/runtime.h"

[[noreturn]] void RunLister() { runtime::Halt(0); }
