// The log console: its bounded ring, what it records (also while the log is switched off), the
// row and detail texts, the reused rows as the list scrolls, saving and copying; on the
// virtual clock.

#include "diagnostics/runtime_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/clipboard.h"
#include "diagnostics/diagnostics_classes.h"
#include "diagnostics/log_entry.h"
#include "diagnostics/runtime_log_console.h"
#include "diagnostics/runtime_log_item.h"
#include "platform/core/settings.h"
#include "platform/platform_classes.h"
#include "platform/render/camera.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "support/test_engine.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class RuntimeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::RegisterPlatformClasses(engine->classes());
    RegisterDiagnosticsClasses(engine->classes());
    engine->SetService(std::make_shared<engine::Settings>(
        engine::Settings::FromJson(nlohmann::json::object(), "test settings")));
    // The replaced writer keeps each text in copied and reports success, so the tests never depend
    // on a real clipboard.
    engine->Service<Clipboard>().SetWriter([this](const std::string& text) {
      copied.push_back(text);
      return true;
    });
  }
  // Builds the console on the first call only. A test that needs a setting or a camera in place
  // beforehand must therefore prepare it before calling this. The single step lets the console
  // start, after which its window is hidden.
  RuntimeLog& Console() {
    if (console == nullptr) {
      console = &BuildRuntimeLogConsole(*engine);
      engine->Step(1.0 / 60);  // started: the window is hidden
    }
    return *console;
  }
  // Gives the texts of the active rows in item_list order and leaves out inactive ones. It reads
  // console directly, so Console() must have been called first.
  std::vector<std::string> RowTexts() const {
    std::vector<std::string> out;
    for (RuntimeLogItem* item : console->item_list) {
      if (item->sceneObject().activeSelf()) out.push_back(item->text->text);
    }
    return out;
  }

  engine::testing::TestEngine engine;
  RuntimeLog* console = nullptr;
  std::vector<std::string> copied;
};

TEST_F(RuntimeLogTest, KeepsTheLastEntriesOfABoundedRing) {
  RuntimeLog& log = Console();
  // With 1600 messages on top of these lines and room for 1500, the ring drops these lines and
  // messages 1 to 100. That leaves message 101 as the oldest entry.
  const std::size_t before = log.log_list().size();  // lines of the console's own start, if any
  for (int i = 1; i <= 1600; ++i) engine->log().Info("test", "message {}", i);
  EXPECT_EQ(log.log_list().size(), 1500u);
  EXPECT_EQ(log.log_list().dropped(), 100u + before);
  log.OnBtnShowLog();
  ASSERT_FALSE(RowTexts().empty());
  // The number in brackets is the position in the ring, not a running count, so the oldest entry
  // left is [0] although it is message 101.
  EXPECT_EQ(RowTexts().front(), "[0] message 101");
  EXPECT_EQ(log.log_list().At(1499)->message, "message 1600");
}

TEST_F(RuntimeLogTest, TheBoundComesFromTheSettings) {
  // Set before Console() builds the console. Of the entries 0 to 9 the last three stay, so
  // position 0 holds "7".
  engine->FindService<engine::Settings>()->Override("console.maxEntries=3");
  RuntimeLog& log = Console();
  for (int i = 0; i < 10; ++i) engine->log().Info("test", "{}", i);
  EXPECT_EQ(log.LOG_MAX_COUNT, 3);
  ASSERT_EQ(log.log_list().size(), 3u);
  EXPECT_EQ(log.log_list().At(0)->message, "7");
}

TEST_F(RuntimeLogTest, RecordsEveryTypeAlsoWhileTheLogIsSwitchedOff) {
  RuntimeLog& log = Console();
  log.log_list().Clear();
  engine->log().SetEnabled(false);  // as the game manager does at start
  engine->log().Info("test", "muted info");
  engine->log().Warning("test", "muted warning");
  // Only this call passes a stack trace, so the other three entries must end with an empty third
  // field.
  engine->log().Write(engine::LogLevel::Error, "test", "an error", "at Main.lua:3");
  engine->log().Exception("test", "a fault");
  std::vector<std::string> seen;
  for (const LogEntry& e : log.log_list().Snapshot()) {
    seen.push_back(std::string(LogTypeName(e.type)) + ":" + e.message + ":" + e.stackTrace);
  }
  EXPECT_THAT(seen, ElementsAre("Log:muted info:", "Warning:muted warning:",
                                "Error:an error:at Main.lua:3", "Exception:a fault:"));
}

TEST(RuntimeLogTextTest, RowsAndCuts) {
  // A row shows the text up to the first carriage return, which keeps a message of several lines
  // on one row.
  EXPECT_EQ(RowText(0, "abc\r\ndef"), "[0] abc");
  // A return at position 0 does not cut, since the row would otherwise be empty.
  EXPECT_EQ(RowText(7, "\rstarts with a return"), "[7] \rstarts with a return");
  EXPECT_EQ(RowText(12, "no return"), "[12] no return");

  struct CutCase {
    const char* name;
    std::string text;
    std::string expected;
  };
  // The tag is 15 characters long and starts at 9990, so a cut at 10000 leaves only "<color=#ff"
  // of it. The expected text still gets the marker and the closing tag.
  const std::string open = std::string(9990, 'a') + "<color=#ff0000>" + std::string(100, 'b');
  // The tag closes after 126 characters, far before the cut, so the cut falls among the plain
  // letters that follow.
  const std::string closed =
      std::string(100, 'a') + "<color=#ff0000>red</color>" + std::string(12000, 'c');
  const std::vector<CutCase> cases = {
      {"short stays whole", "short", "short"},
      {"exactly the limit stays whole", std::string(10000, 'z'), std::string(10000, 'z')},
      {"long without tags is cut without a marker", std::string(12000, 'x'),
       std::string(10000, 'x')},
      {"a cut inside a colour tag gets the marker and the closing tag", open,
       open.substr(0, 10000) + "\n\r ... ...</color>"},
      {"a closed tag before the cut needs nothing", closed, closed.substr(0, 10000)},
      {"characters, not bytes", std::string(3, 'a') + "日日日", "aaa日"},
  };
  for (const CutCase& c : cases) {
    // The last case has 6 characters in 12 bytes. A limit of 4 keeps three letters and one whole
    // 日, which is 6 bytes; counting bytes would split that character.
    const std::size_t limit = std::string(c.name) == "characters, not bytes" ? 4 : 10000;
    EXPECT_EQ(CutDetail(c.text, limit), c.expected) << c.name;
  }
}

TEST_F(RuntimeLogTest, RowsAreReusedAsTheListScrolls) {
  // The ring is made as large as the number of entries, so none is dropped and position n holds
  // "entry n".
  engine->FindService<engine::Settings>()->Override("console.maxEntries=10000");
  RuntimeLog& log = Console();
  log.log_list().Clear();
  for (int i = 0; i < 10000; ++i) engine->log().Info("test", "entry {}", i);
  log.OnBtnShowLog();
  ASSERT_TRUE(log.windowShown());
  const std::size_t rows = log.item_list.size();
  EXPECT_GT(rows, 0u);
  EXPECT_LT(rows, 100u);  // the rows the view needs, not one per entry
  EXPECT_EQ(RowTexts().front(), "[0] entry 0");

  // Scrolled down by 250 rows: the same rows now show entries from 250 on.
  log.content->SetAnchoredPosition({0, 250 * RuntimeLog::kRowHeight + 10});
  engine->Step(1.0 / 60);
  EXPECT_EQ(log.item_list.size(), rows);
  // The extra 10 in the scroll offset leaves the first row partly scrolled out, and the index is
  // rounded down to 250.
  EXPECT_EQ(log.firstShown(), 250u);
  EXPECT_EQ(RowTexts().front(), "[250] entry 250");
  // Row object 0 has been moved to the place of entry 250 in the content. Positions further down
  // the list have a more negative y.
  EXPECT_EQ(
      log.item_list[0]->sceneObject().GetComponent<engine::RectTransform>()->anchoredPosition().y,
      -250 * RuntimeLog::kRowHeight);
  // The content height follows the entry count half a second later.
  for (int i = 0; i < 6; ++i) engine->Step(0.1);
  // The six steps of 0.1 add up to 0.6 s, past the half second. The height is one row per entry
  // plus a fixed 100.
  EXPECT_FLOAT_EQ(log.content->sizeDelta.y, 10000 * RuntimeLog::kRowHeight + 100);

  // A click on a row shows its entry in the detail view; copying takes that text.
  ASSERT_NE(log.item_list[1]->sceneObject().GetComponent<engine::Button>(), nullptr);
  // Row 1 is the second visible row, so with 250 scrolled past it stands for entry 251.
  log.item_list[1]->sceneObject().GetComponent<engine::Button>()->Click();
  // The detail is the position, the message, a line end, the stack trace and another line end. The
  // trace is empty here, so two line ends follow each other. The copied text leaves out the
  // position.
  EXPECT_EQ(log.txtDetail->text, "[251] entry 251\n\n");
  log.OnBtnCopyLogDetail();
  EXPECT_THAT(copied, ElementsAre("entry 251\n\n"));

  // Hiding shows the empty entry again, and its empty text is not copied.
  log.OnBtnShowLog();
  // The same button method that opened the window closes it on the second call.
  EXPECT_FALSE(log.windowShown());
  EXPECT_EQ(log.txtDetail->text, "[0] \n\n");
  // After hiding, the detail text still has its line ends, so the field is cleared by hand to
  // reach the empty case. The writer must not be called then, and copied stays at one text.
  log.detailContentMsg.clear();
  log.OnBtnCopyLogDetail();
  EXPECT_EQ(copied.size(), 1u);
}

TEST_F(RuntimeLogTest, SavesToANewFileUnderLogCreatingTheFolder) {
  RuntimeLog& log = Console();
  log.log_list().Clear();
  engine->log().Info("test", "first");
  engine->log().Write(engine::LogLevel::Error, "test", "second", "trace line");
  const std::filesystem::path folder =
      std::filesystem::path(engine->application().persistentDataPath()) / "Log";
  // Removes the folder, so the save can succeed only by creating it again.
  std::filesystem::remove_all(folder);
  const std::string path = log.OnBtnSaveLogToFile();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
  EXPECT_THAT(std::filesystem::path(path).filename().string(), StartsWith("PushFrameLog_"));
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Each entry is the position, type name and message run together, with the trace on the next
  // line. An empty trace leaves an empty line, so three line ends follow "first" but only two
  // follow "trace line". The third entry is the save's own warning, logged before the entries are
  // written out.
  EXPECT_EQ(text.str(),
            "\n\n[0]Logfirst\n\n\n[1]Errorsecond\ntrace line\n\n[2]Warning开始保存日志...\n\n");
}

TEST_F(RuntimeLogTest, TheConsoleOutlivesTheCameraOfItsFirstScene) {
  // The camera exists before the console is built, so a console that held on to a camera would
  // have had this one to take.
  engine::SceneObject& cameraObject = engine->CreateObject("Main Camera");
  ASSERT_TRUE(cameraObject.SetTag("MainCamera"));
  cameraObject.AddComponent<engine::Camera>();
  RuntimeLog& log = Console();
  engine->Destroy(cameraObject);
  engine->Step(1.0 / 60);
  // Drawn over the screen through no camera: nothing points at the camera that went.
  engine::Camera* through = &engine->CreateObject("Other").AddComponent<engine::Camera>();
  ASSERT_NE(log.canvas, nullptr);
  // The pointer goes in with a valid camera and must come back null, which shows that the call
  // sets it and does not just leave it alone.
  EXPECT_TRUE(log.canvas->ScreenCamera(through));
  EXPECT_EQ(through, nullptr);
}

TEST_F(RuntimeLogTest, ASecondConsoleDestroysItself) {
  RuntimeLog& first = Console();
  // The first console stays the registered instance. The second one marks itself destroyed while
  // it is being built, before a frame has been stepped.
  RuntimeLog& second = BuildRuntimeLogConsole(*engine);
  EXPECT_TRUE(second.destroyed());
  engine->Step(1.0 / 60);
  EXPECT_EQ(RuntimeLog::Instance(*engine), &first);
  const std::size_t before = first.log_list().size();
  engine->log().Info("test", "once");
  // If the second console were still listening and writing to the same list, the line would be
  // counted twice.
  EXPECT_EQ(first.log_list().size(), before + 1);  // heard by one console only
}

}  // namespace
