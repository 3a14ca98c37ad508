// Every layer's state put back as the program starts it, for the test binaries' main to run
// before each test: whatever a test left behind (a halt handler, open files, a bound model, a
// session, the lister's state) reaches no other test, whatever their order.
#pragma once

void ResetEveryLayer();
