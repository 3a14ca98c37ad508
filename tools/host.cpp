// vorlix-host: the door's companion for sysops and tests.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) std::fputs("usage: vorlix-host show|set ...\n", stderr);
  return 2;
}
