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

BbsFixture::BbsFixture(std::string nodeText) : node(std::move(nodeText)) {
  char pattern[] = "/tmp/vorlix-bbs-XXXXXX";
  root_ = mkdtemp(pattern);
  fs::create_directories(root_ + "/BBS/CONF1");
  fs::create_directories(root_ + "/DOOR");

  config.SetString(113, 61, "C:\\BBS\\");             // ConfCfgDir
  config.SetString(174, 244, "C:\\BBS");              // DropFileDir
  config.SetString(418, 183, "C:\\BBS\\PRIVATE");     // PrivateDir
  config.SetString(601, 122, "C:\\BBS");              // ProfileInfoDir
  config.SetString(723, 122, "C:\\BBS");              // CaptureDir
  config.SetByte(857, 1);                             // ComPort
  config.SetByte(1546, 15);                           // BarForeground
  config.SetByte(1547, 1);                            // BarBackground
  config.SetByte(1548, 14);                           // PagedForeground

  drop.SetString(0, 31, "Test Caller");               // UserName
  drop.SetString(31, 171, "Testville");               // UserInfo
  drop.SetString(202, 4, "STD");                      // AccessProfile
  drop.SetCurrentConference(1);
  drop.SetByte(210, 24);                              // ScreenLength
  drop.SetByte(214, 100);                             // SecurityLevel
  drop.SetTimeLeft(3600);
  drop.SetString(761, 4, "ANS");                      // GraphicsMode
  drop.SetConferenceDir("C:\\BBS\\CONF1\\");
  drop.SetString(858, 256, "LIST");                   // DoorParams
  drop.SetInt32(1114, 38400);                         // PortSpeed
  drop.SetByte(1118, 1);                              // ConferenceListNumber
}

BbsFixture::~BbsFixture() {
  if (std::getenv("VORLIX_KEEP_FIXTURE") == nullptr) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

void BbsFixture::WriteConfig() {
  WriteFile("BBS/CONFIG." + std::to_string(std::atoi(node.c_str())),
            std::string_view(reinterpret_cast<const char*>(config.bytes.data()), config.bytes.size()));
}

void BbsFixture::WriteDrop() {
  WriteFile("BBS/TQDOOR." + std::to_string(std::atoi(node.c_str())),
            std::string_view(reinterpret_cast<const char*>(drop.bytes.data()), drop.bytes.size()));
}

void BbsFixture::Write() {
  WriteConfig();
  WriteDrop();
  if (!Exists("DOOR/VORLIX.CFG")) WriteFile("DOOR/VORLIX.CFG", DefaultListerConfig());
  if (!Exists("BBS/CONF1/CONFDATA." + node))
    WriteFile("BBS/CONF1/CONFDATA." + node, "CONF_NAME Main\r\nCONF_FILEPATH     1 C:\\BBS\\CONF1\\\r\n");
  if (!Exists("BBS/CONF1/DIR1.TXT")) WriteFile("BBS/CONF1/DIR1.TXT", SampleList(60));
  if (!Exists("BBS/CONFCFG.1"))
    WriteFile("BBS/CONFCFG.1",
              "; conferences\r\nC 1 Main C:\\BBS\\CONF1\\\r\nC 2 Second C:\\BBS\\CONF2\\\r\n"
              "C 3 Third C:\\BBS\\CONF3\\\r\n");
  if (!Exists("BBS/STD.NFO")) WriteFile("BBS/STD.NFO", "CONFERENCE 1\r\nCONFERENCE 2\r\nCONFERENCE 3\r\n");
}

void BbsFixture::WriteFile(std::string_view relative, std::string_view content) {
  fs::path path = Path(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string BbsFixture::ReadFile(std::string_view relative) const {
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

std::string BbsFixture::Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

std::vector<std::string> BbsFixture::Environment() const {
  return {"SYSTEM=C:\\BBS", "VORLIX_DRIVE_C=" + root_, "VORLIX_CONSOLE=none", "TERM=dumb"};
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
    std::time_t when = now - static_cast<std::time_t>(i / 3) * 86400;
    std::tm t{};
    localtime_r(&when, &t);
    char line[128];
    std::snprintf(line, sizeof line, "FILE%04d.ZIP %8d  %02d-%02d-%02d  Sample file number %d\r\n", i,
                  1000 * i, t.tm_mon + 1, t.tm_mday, t.tm_year % 100, i);
    list += line;
    if (i % 4 == 0) list += "                                 a second line of description\r\n";
  }
  return list;
}
