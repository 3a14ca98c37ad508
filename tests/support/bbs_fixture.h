// A BBS directory for tests, written from the host's record structs: drive C: is a temporary
// directory (VORLIX_DRIVE_C), the BBS lives in C:\BBS with CONFIG.<node> and TQDOOR.<node>,
// conference 1 in C:\BBS\CONF1 with CONFDATA.<node> and DIR<n>.TXT, CONFCFG.1 and the ACP
// info file in C:\BBS (area numbers in column 19 of CONF_FILEPATH lines, as the host writes
// them), and the door's own directory (the working directory, with VORLIX.CFG)
// in C:\DOOR. Defaults give a remote caller on COM1 in ANSI mode with an hour left; tests
// change the records before Write().
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/records.h"

class BbsFixture {
 public:
  explicit BbsFixture(std::string node = "1");
  ~BbsFixture();
  BbsFixture(const BbsFixture&) = delete;
  BbsFixture& operator=(const BbsFixture&) = delete;

  NodeConfigRecord config;
  DoorDropRecord drop;
  std::string node;  // the node argument as typed

  // Writes CONFIG.<node>, TQDOOR.<node>, VORLIX.CFG and conference 1 (unless already written).
  void Write();
  void WriteConfig();
  void WriteDrop();

  // Files by path relative to the drive root, e.g. "BBS/CONF1/DIR1.TXT".
  void WriteFile(std::string_view relative, std::string_view content);
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  void Remove(std::string_view relative);
  std::string Path(std::string_view relative) const;  // the Linux path

  const std::string& Root() const { return root_; }
  std::string DoorDir() const { return root_ + "/DOOR"; }
  // The environment a host gives the door: SYSTEM, VORLIX_DRIVE_C, no local console.
  std::vector<std::string> Environment() const;
  // The same for a door drawing on the sysop's terminal (VORLIX_CONSOLE=tty), its TERM left to
  // the terminal the test runs it in.
  std::vector<std::string> TerminalEnvironment() const;

  // Readable defaults: a VORLIX.CFG with a title and plain colour codes, CONFDATA for area 1,
  // a DIR1.TXT of `entries` file lines dated today and earlier, CONFCFG.1 with conferences 1..3
  // and an ACP info file listing them.
  static std::string DefaultListerConfig();
  static std::string SampleList(int entries);

 private:
  std::string root_;
};
