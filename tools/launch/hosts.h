// The Linux BBS packages the launcher knows, one row each: how that host's drop files and the
// line it hands over are to be read. `generic` is the reading of the standard formats as they
// are specified; every other row is what the host's own generator writes.
#pragma once

#include <optional>
#include <span>
#include <string_view>

enum class HostName { Generic, Synchronet, Enigma, Wwiv, Mystic, Talisman, Maximus, Magicka };

// What a comm type of 0 (DOOR32.SYS line 1, COM0 in DOOR.SYS and DORINFO) means on a host.
enum class ZeroComm { Local, Caller };  // Caller: the caller on standard input and output
// What a socket handle (comm type 2) or serial handle (comm type 1) means on a host.
enum class HandleUse {
  Standard,  // comm type 1: the descriptor as it is (fd:N); 2: a socket that speaks telnet
  Raw,       // the host strips and adds telnet itself: the socket carries plain bytes (fd:N)
  Stdio,     // the handle is not the door's: the caller is on standard input and output
};
// How a DORINFOx.DEF name's x gives the node.
enum class DorInfoNaming {
  Decimal,  // 2 to 9 name their node; DORINFO1.DEF names none (hosts write it on every node)
  Hex,      // as Decimal, and A-F (any case) or two hex digits for 10 and up
  Letters,  // 1 to 9, 0 for 10, a for 11, b for 12 ...: every name names its node
  Fixed,    // the host always writes DORINFO1.DEF: the name names no node
};

struct HostPreset {
  HostName host;
  const char* name;  // as `host =` and --host spell it
  ZeroComm zeroComm;
  HandleUse handleUse;
  DorInfoNaming dorInfoNaming;
  bool door32Seconds;     // DOOR32.SYS line 9 holds seconds, not minutes
  bool dorInfoNameTwice;  // DORINFO lines 7 and 8 both hold the one user name
  const char* charset;    // the door's code page on the caller's line; "" leaves it to options
};

std::span<const HostPreset> HostPresets();
const HostPreset& GenericHost();
std::optional<HostName> HostFromName(std::string_view name);
const HostPreset& PresetOf(HostName host);
// "synchronet, enigma, ..." for messages.
const char* HostNames();
