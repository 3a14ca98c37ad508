// The program's start-up order and the whole run: device layer, door session, lister.
#pragma once

[[noreturn]] void RunLister();
