// Choosing the conference's file list at start-up from CONFDATA.<node> and the door parameters,
// checking the private area's level, and opening the list (or ending the run with the message).
#pragma once

void ResolveFileArea();
