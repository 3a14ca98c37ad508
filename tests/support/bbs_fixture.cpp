// Writing the fixture BBS.
#include "tests/support/bbs_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Builds a throwaway drive tree under /tmp and fills two in-memory records with defaults; nothing
// but directories reaches the disk until one of the write methods runs. Tests change the records
// or put their own files in place first, then call Write(), which adds whatever is still absent.
// Every relative path is resolved against the one temporary root, which the destructor deletes.
BbsFixture::BbsFixture(std::string nodeText) : node(std::move(nodeText)) {
  // mkdtemp replaces the X's in place, so this must be a writable array and not a string literal.
  char pattern[] = "/tmp/vorlix-bbs-XXXXXX";
  root_ = mkdtemp(pattern);
  fs::create_directories(root_ + "/BBS/CONF1");
  fs::create_directories(root_ + "/DOOR");

  config.SetConfCfgDir("C:\\BBS\\");
  config.SetDropFileDir("C:\\BBS");
  config.SetPrivateDir("C:\\BBS\\PRIVATE");
  config.SetProfileInfoDir("C:\\BBS");
  config.SetCaptureDir("C:\\BBS");
  config.SetComPort(1);
  config.SetBarForeground(15);
  config.SetBarBackground(1);
  config.SetPagedForeground(14);

  drop.SetUserName("Test Caller");
  drop.SetUserInfo("Testville");
  drop.SetAccessProfile("STD");
  drop.SetCurrentConference(1);
  drop.SetScreenLength(24);
  drop.SetSecurityLevel(100);
  drop.SetTimeLeft(3600);
  drop.SetGraphicsMode("ANS");
  drop.SetConferenceDir("C:\\BBS\\CONF1\\");
  drop.SetDoorParams("LIST");
  drop.SetPortSpeed(38400);
  drop.SetConferenceListNumber(1);
}

BbsFixture::~BbsFixture() {
  // Setting VORLIX_KEEP_FIXTURE to any value, even an empty one, leaves the tree behind for
  // inspection.
  if (std::getenv("VORLIX_KEEP_FIXTURE") == nullptr) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

void BbsFixture::WriteConfig() {
  // The suffix is the node's number, not its text: node "01" gives CONFIG.1.
  WriteFile("BBS/CONFIG." + std::to_string(std::atoi(node.c_str())),
            std::string_view(reinterpret_cast<const char*>(config.bytes.data()),
                             config.bytes.size()));
}

void BbsFixture::WriteDrop() {
  WriteFile("BBS/TQDOOR." + std::to_string(std::atoi(node.c_str())),
            std::string_view(reinterpret_cast<const char*>(drop.bytes.data()), drop.bytes.size()));
}

void BbsFixture::Write() {
  WriteConfig();
  WriteDrop();
  // The two records above are rewritten on each call, but from here on an existing file is kept,
  // so a test can supply its own version before calling Write().
  if (!Exists("DOOR/VORLIX.CFG")) WriteFile("DOOR/VORLIX.CFG", DefaultListerConfig());
  // This suffix is the node as typed, unlike those of the records: node "01" gives CONFDATA.01
  // beside CONFIG.1.
  if (!Exists("BBS/CONF1/CONFDATA." + node))
    WriteFile("BBS/CONF1/CONFDATA." + node,
              "CONF_NAME Main\r\nCONF_FILEPATH     1 C:\\BBS\\CONF1\\\r\n");
  if (!Exists("BBS/CONF1/DIR1.TXT")) WriteFile("BBS/CONF1/DIR1.TXT", SampleList(60));
  if (!Exists("BBS/CONFCFG.1"))
    WriteFile("BBS/CONFCFG.1",
              "; conferences\r\nC 1 Main C:\\BBS\\CONF1\\\r\nC 2 Second C:\\BBS\\CONF2\\\r\n"
              "C 3 Third C:\\BBS\\CONF3\\\r\n");
  if (!Exists("BBS/STD.NFO"))
    WriteFile("BBS/STD.NFO", "CONFERENCE 1\r\nCONFERENCE 2\r\nCONFERENCE 3\r\n");
}

void BbsFixture::WriteFile(std::string_view relative, std::string_view content) {
  fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  // Binary mode keeps the CRLF line ends and raw record bytes exactly as given.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string BbsFixture::ReadFile(std::string_view relative) const {
  // A file that can't be opened reads as an empty string; use Exists() to tell it from an empty
  // file.
  std::ifstream in(Path(relative), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool BbsFixture::Exists(std::string_view relative) const { return fs::exists(Path(relative)); }

void BbsFixture::Remove(std::string_view relative) {
  std::error_code ignored;
  fs::remove(Path(relative), ignored);
}

std::string BbsFixture::Path(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

std::vector<std::string> BbsFixture::Environment() const {
  return {"SYSTEM=C:\\BBS", "VORLIX_DRIVE_C=" + root_, "VORLIX_CONSOLE=none", "TERM=dumb"};
}

std::vector<std::string> BbsFixture::TerminalEnvironment() const {
  std::vector<std::string> env;
  // Drops the console and TERM settings meant for a run without a screen, keeping the rest in step
  // with Environment().
  for (const std::string& e : Environment())
    if (!e.starts_with("VORLIX_CONSOLE=") && !e.starts_with("TERM=")) env.push_back(e);
  env.push_back("VORLIX_CONSOLE=tty");
  return env;
}

std::string BbsFixture::DefaultListerConfig() {
  return "; title shown in the title bar\r\n"
         "Test Files\r\n"
         "; colours\r\n"
         "@X07\r\n@X0B\r\n@X0E\r\n@X0A\r\n@X07\r\n@X0F\r\n@X0E\r\n@X07\r\n@X09\r\n@X0F\r\n@X0B\r\n"
         "@X08\r\n@X09\r\n@X70\r\n";
}

std::string BbsFixture::SampleList(int entries) {
  std::string list;
  std::time_t now = std::time(nullptr);
  for (int i = entries; i >= 1; --i) {
    // Integer division puts up to three entries on a day: 1 and 2 are dated today, 3 to 5
    // yesterday, and 60 twenty days back. Counting down therefore lists the oldest first.
    std::time_t when = now - static_cast<std::time_t>(i / 3) * 86400;
    std::tm t{};
    localtime_r(&when, &t);
    char line[128];
    std::snprintf(line, sizeof line, "FILE%04d.ZIP %8d  %02d-%02d-%02d  Sample file number %d\r\n",
                  i, 1000 * i, t.tm_mon + 1, t.tm_mday, t.tm_year % 100, i);
    list += line;
    // Every fourth entry gets a continuation line, so a list of 60 entries has 75 lines.
    if (i % 4 == 0) list += "                                 a second line of description\r\n";
  }
  return list;
}
