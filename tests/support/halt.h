// For tests of code that ends the program: Halt throws HaltCalled instead of leaving, so a
// test can run an exit path and look at what it left behind.
#pragma once

struct HaltCalled {
  int code;
};

// Installs the throwing halt handler (again after runtime::Reset, which takes it out).
void InstallThrowingHalt();
