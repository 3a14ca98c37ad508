// DOS paths as the host writes them, turned into Linux paths, and Linux errors turned into DOS
// error numbers.
//
// "\" and "/" both separate; doubled separators collapse. A drive letter "X:" maps through
// VORLIX_DRIVE_X (any letter, upper or lower case in the path). Without such a mapping the drive
// prefix is dropped: "C:\BBS\" names /BBS and "C:NODE1" names NODE1 in the current directory, so
// a BBS laid out at the same place on Linux works without settings. A component that does not
// exist with its exact case is matched case-insensitively (A..Z against a..z) against the
// entries of its directory; the first component found nowhere and everything after it stay as
// given, so new files get the name the door gives them. Under a mapped drive "." and ".." are
// resolved by name and ".." stops at the drive's root, so such a path stays on its drive, as on
// DOS; elsewhere they are left to Linux. Nothing else is interpreted: no shell,
// no wildcards, no "~". The path ends at a NUL byte, as a DOS path does.
#pragma once

#include <string>
#include <string_view>

namespace dos_path {

std::string Map(std::string_view dosPath);

// The DOS error number for errno `err` after an operation on `linuxPath`; a missing directory
// on the way gives 3 (path not found), a missing last component 2 (file not found); an errno
// with no DOS counterpart gives `otherwise`.
int ErrorFor(int err, const std::string& linuxPath, int otherwise = 5);
// The same for a read, write, seek, size or close on a descriptor that is open: there EBADF
// means the descriptor was opened without that direction, so 5 (access denied), not 6.
int TransferErrorFor(int err, int otherwise);

}  // namespace dos_path
