// `vorlix-host spy PATH`: watch and drive a door's local screen from this terminal, through the
// spy socket the door offers with VORLIX_SPY=PATH. Ctrl-] leaves; every other key goes to the door.
#pragma once

int RunSpy(int argc, char** argv);
