// The ZMODEM hand-off's rules without a caller: what sz's messages say went, the line before
// the transfer, the log's account; and a transfer to a caller who never answers, stopped at
// the end of the caller's time with the receiver told to give up.
#include "tools/launch/zmodem.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/session_fakes.h"
#include "tools/launch/sz_report.h"

namespace {

// Checks the texts and rules of a transfer on plain values, then runs a real sz through
// SendByZmodem over a socket pair. The plain checks give sz's messages to FilesSent and hand-built
// results to TransferText. The live test needs /usr/bin/sz: one end of the pair is the line, the
// other is read afterwards for what the caller would have received.
TEST(SzReport, WhichFilesWent) {
  const std::vector<std::string> paths = {"/a/one.zip", "/b/Two words.zip", "/c/three.zip"};
  struct Row {
    const char* name;
    const char* messages;
    bool succeeded;
    std::vector<bool> sent;
  };
  // A file counts as sent once the next one begins; the last one begun counts when the whole run
  // succeeded. In cut_in_the_second, one.zip went because Two words.zip followed it, while Two
  // words.zip was last in a failed run.
  const Row rows[] = {
      {"all",
       "Sending: one.zip\r\nSending: Two words.zip\n\rSending: three.zip\n\nTransfer complete\n",
       true,
       {true, true, true}},
      {"cut_in_the_second",
       "Sending: one.zip\nSending: Two words.zip\n",
       false,
       {true, false, false}},
      {"skipped_by_the_receiver",
       "Sending: one.zip\nsz: skipped: /a/one.zip\nSending: Two words.zip\n"
       "Sending: three.zip\n",
       true,
       {false, true, true}},
      {"one_not_opened",
       "Sending: one.zip\nsz: cannot open /b/Two words.zip: gone\nSending: three.zip\n",
       false,
       {true, false, false}},
      {"nothing_begun", "", false, {false, false, false}},
      {"a_name_sz_never_gave", "Sending: other.zip\n", true, {false, false, false}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(FilesSent(row.messages, paths, row.succeeded), row.sent) << row.name;

  // Sizes round up to whole KB: 1 byte gives 1 KB, 2048 give 2 and 2049 give 3.
  EXPECT_EQ(TransferAnnouncement(1, 1), "Sending 1 file, 1 KB, start your ZMODEM download");
  EXPECT_EQ(TransferAnnouncement(3, 2048), "Sending 3 files, 2 KB, start your ZMODEM download");
  EXPECT_EQ(TransferAnnouncement(2, 2049), "Sending 2 files, 3 KB, start your ZMODEM download");

  TransferResult cut{TransferEnd::Cancelled, {true, false, false}, ""};
  EXPECT_EQ(TransferText(cut, paths),
            "sent /a/one.zip; not sent /b/Two words.zip, /c/three.zip (the caller cancelled)");
  TransferResult failed{TransferEnd::Failed, {false, false, false}, "cannot start sz"};
  EXPECT_EQ(TransferText(failed, {"/x"}),
            "sent nothing; not sent /x (the transfer failed: cannot start sz)");
}

TEST(Zmodem, StopsAtTheEndOfTheCallersTime) {
  session_fakes::TempDir dir;
  const std::string file = dir.Path() + "/file.bin";
  std::ofstream(file) << "data";
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Nobody answers on pair[1], so the deadline is what ends the transfer; the 300 ms leave sz time
  // to make its offer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  const TransferResult result = SendByZmodem("/usr/bin/sz", "fd:" + std::to_string(pair[0]), {file},
                                             deadline);
  EXPECT_GE(std::chrono::steady_clock::now(), deadline);
  EXPECT_EQ(result.end, TransferEnd::TimeUp);
  EXPECT_EQ(result.sent, std::vector<bool>{false});
  // With this end closed, the loop below drains what is buffered and then meets the end of the
  // stream instead of blocking.
  close(pair[0]);
  std::string caller;
  char buffer[4096];
  for (ssize_t n; (n = read(pair[1], buffer, sizeof buffer)) > 0;)
    caller.append(buffer, static_cast<size_t>(n));
  close(pair[1]);
  EXPECT_TRUE(caller.starts_with("\r\nSending 1 file, 1 KB, start your ZMODEM download\r\n"))
      << caller;
  // The literal is split because a hex escape takes every hex digit that follows, so B00 would be
  // read as part of \x18.
  EXPECT_NE(caller.find("**\x18"
                        "B00"),
            std::string::npos)
      << "sz's offer reached the caller";
  // Eight CAN bytes cancel a ZMODEM session, and the ten backspaces wipe them from a plain
  // terminal; they must be the last bytes sent.
  EXPECT_TRUE(caller.ends_with("\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b"))
      << "the receiver told to give up";
}

}  // namespace
