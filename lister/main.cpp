// The door's entry: the simulated PC comes up, then the program runs as it was designed.
#include "lister/lister.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::Start(argc, argv);
  RunLister();
}
