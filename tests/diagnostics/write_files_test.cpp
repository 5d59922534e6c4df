// The log recorder and the saved console log files: the line format, the final line end, and
// a full disk (a record file that is /dev/full), which costs one clear line and no crash.

#include "diagnostics/write_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_engine.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WriteFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps only messages of level Error and above, so a test can count exactly what the file code
    // reports as failed.
    receiver = engine->log().AddReceiver(
        [this](const std::string& m, const std::string&, engine::LogLevel level) {
          if (level >= engine::LogLevel::Error) errors.push_back(m);
        });
  }
  void TearDown() override { engine->log().RemoveReceiver(receiver); }
  std::filesystem::path LogFolder() const {
    return std::filesystem::path(engine.engine->application().persistentDataPath()) / "Log";
  }

  std::vector<std::string> errors;
  engine::testing::TestEngine engine;
  int receiver = 0;
};

TEST_F(WriteFilesTest, RecordsEveryLineThroughItsFile) {
  std::filesystem::create_directories(LogFolder());
  // A leftover file under the plain name, which the first WritFile call must remove.
  std::ofstream(LogFolder() / "PushLog.txt") << "old";
  WriteFiles& files = WriteFiles::WritFile(*engine);
  // A second call for the same engine hands back the same object, so there is one recorder and one
  // file.
  EXPECT_EQ(&WriteFiles::WritFile(*engine), &files);
  EXPECT_FALSE(std::filesystem::exists(LogFolder() / "PushLog.txt"));
  EXPECT_EQ(files.recordPath(), LogFolder() / ("PushLog_" + files.time_span() + ".txt"));

  engine->log().SetEnabled(false);  // muted lines are recorded too
  engine->log().Info("test", "coins 3");
  engine->log().Write(engine::LogLevel::Error, "test", "bad", "at a.lua:1");
  files.Log(LogType::Warning, "from a script");
  files.WriteStringToFile();
  const std::string first = ReadAll(files.recordPath());
  // The stack trace part appears only on the line that has a trace. Lines from the engine log and
  // from files.Log share one file in call order, and the write adds one extra line end.
  const std::regex format(
      "Log \\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]:coins 3\n"
      "Error \\[[^\\]]+\\]:bad stackTrace:at a.lua:1\n"
      "Warning \\[[^\\]]+\\]:from a script\n\n");
  EXPECT_TRUE(std::regex_match(first, format)) << first;

  // A later line takes the place of the final line end; writing again ends the file once.
  files.Log(LogType::Log, "after");
  files.WriteStringToFile();
  files.WriteStringToFile();
  const std::string second = ReadAll(files.recordPath());
  // The last byte of first is that extra line end. All before it must be unchanged, and the new
  // line must start exactly where it stood.
  EXPECT_EQ(second.substr(0, first.size() - 1), first.substr(0, first.size() - 1));
  EXPECT_THAT(second.substr(first.size() - 1), StartsWith("Log ["));
  // "]:after" and two line ends are 9 characters; a third line end from the repeated write would
  // shift them and fail here.
  EXPECT_EQ(second.substr(second.size() - 9), "]:after\n\n");
  EXPECT_THAT(errors, ::testing::ElementsAre("bad"));  // the recorded error itself, nothing more
}

TEST_F(WriteFilesTest, AFullDiskCostsOneClearLine) {
  WriteFiles& files = WriteFiles::WritFile(*engine);
  std::filesystem::create_directories(LogFolder());
  // The link must be made before the recorder creates its file, since create_symlink throws when
  // the path is taken. Each write that reaches /dev/full fails for lack of space.
  std::filesystem::create_symlink("/dev/full", files.recordPath());
  // At least 200,000 characters in all, so there is far more to write than a few short lines.
  for (int i = 0; i < 5000; ++i) engine->log().Info("test", "line {} {}", i, std::string(40, 'x'));
  files.WriteStringToFile();
  // Lines logged after the failure must not bring a second report; the count below stays at 1.
  for (int i = 0; i < 10; ++i) engine->log().Info("test", "more");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                          [](const std::string& e) { return e.find("写入文件失败！") == 0; }),
            1);
  // Nothing else here logs an error, so the first one collected is the report itself, with the
  // system's cause in it.
  EXPECT_THAT(errors.front(), HasSubstr("No space left on device"));
  EXPECT_TRUE(files.failed());
  EXPECT_GT(files.droppedLines(), 0u);
}

TEST_F(WriteFilesTest, SavedConsoleLogsGoUnderLogAndFailuresAnswerEmpty) {
  std::filesystem::remove_all(LogFolder());
  const std::string path = WriteFiles::WriteFrameToFile(*engine, "text\n");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(ReadAll(path), "text\n");
  EXPECT_THAT(std::filesystem::path(path).filename().string(), StartsWith("PushFrameLog_"));

  std::filesystem::remove_all(LogFolder());
  // A plain file now has the folder's name, so the folder cannot be created and the save has to
  // fail.
  std::ofstream(LogFolder()) << "a file where the folder goes";
  EXPECT_EQ(WriteFiles::WriteFrameToFile(*engine, "text"), "");
  // The list covers both saves, so this also shows that the successful one reported no error.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], StartsWith("写入文件失败！"));
}

}  // namespace
