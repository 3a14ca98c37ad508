// The host's batch download queue, read back the way the host reads it (sections in order, a
// file name each, with its keys). What the queue held stays byte for byte; a file already
// queued is not queued twice.
#include "tools/launch/batch_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/batch_queue_reader.h"
#include "tests/support/file_text.h"
#include "tests/support/session_fakes.h"

namespace {

TEST(BatchQueue, AppendsAfterTheEntriesItHeld) {
  session_fakes::TempDir dir;
  std::filesystem::create_directory(dir.Path() + "/user");
  const std::string path = BatchQueuePath(dir.Path(), 42);
  EXPECT_EQ(path, dir.Path() + "/user/0042.dnload");
  const std::string held =
      "\r\n[doom19s.zip]\r\ndir=GAMES\r\ndesc=Doom "
      "shareware\r\ntags=fps\r\n\n[readme.txt]\ndir=MAIN\n";
  std::ofstream(path, std::ios::binary) << held;

  EXPECT_EQ(AddToBatchQueue(path, {{"A long file name, with spaces.zip", "UTIL"},
                                   {"DOOM19S.ZIP", "GAMES"},
                                   {"new.zip", "UTIL"}}),
            "");
  const std::string text = FileText(path);
  EXPECT_TRUE(text.starts_with(held)) << "what the queue held stays as it was";
  EXPECT_EQ(ReadQueue(text),
            (std::vector<QueueSection>{
                {"doom19s.zip", {{"dir", "GAMES"}, {"desc", "Doom shareware"}, {"tags", "fps"}}},
                {"readme.txt", {{"dir", "MAIN"}}},
                {"A long file name, with spaces.zip", {{"dir", "UTIL"}}},
                {"new.zip", {{"dir", "UTIL"}}},
            }));
  EXPECT_EQ(text.substr(held.size()),
            "\n[A long file name, with spaces.zip]\ndir=UTIL\n\n[new.zip]\ndir=UTIL\n")
      << "the form the host's own code appends";

  // A queue not there yet is made; no temporary file is left beside it either way.
  const std::string fresh = BatchQueuePath(dir.Path(), 7);
  EXPECT_EQ(AddToBatchQueue(fresh, {{"one.zip", "MAIN"}}), "");
  EXPECT_EQ(ReadQueue(FileText(fresh)),
            (std::vector<QueueSection>{{"one.zip", {{"dir", "MAIN"}}}}));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path() + "/user"))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"0007.dnload", "0042.dnload"}));

  const std::string nowhere = BatchQueuePath(dir.Path() + "/gone", 1);
  EXPECT_EQ(AddToBatchQueue(nowhere, {{"one.zip", "MAIN"}}),
            nowhere + ".vorlix-new: cannot write the batch queue: No such file or directory");
}

}  // namespace
