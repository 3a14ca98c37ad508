// Whole-number settings from the environment (waits in milliseconds and the like): the value
// when it is a number in its range, the default when the variable is unset or empty. Anything
// else ends the program at once with "NAME: 'VALUE' is not a number from MIN to MAX" on
// standard error and exit code 1, as a malformed line binding does.
#pragma once

namespace settings {

int NumberFromEnvironment(const char* name, int fallback, int min, int max);

}  // namespace settings
