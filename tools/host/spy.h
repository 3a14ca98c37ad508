// `vorlix-host spy PATH`: watch and drive a door's local screen from this terminal, through the
// spy socket the door offers with VORLIX_SPY=PATH. Ctrl-] leaves; Ctrl-\ hangs up the caller (the
// door ends as on SIGHUP, whatever it is doing); every other key goes to the door.
#pragma once

int RunSpy(int argc, char** argv);
