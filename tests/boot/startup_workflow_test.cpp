/*
 * Runs weighted startup tasks one after another and checks their order and the progress they add
 * up to. A task reports its end to the flow, which takes it off the front of the list and starts
 * the next. Each task's share of the total is its power divided by the sum of all powers. The
 * manager's flag decides whether that progress reaches the loading scene controller. Most tests
 * script the tasks; the last two run real ones.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "boot/advertising_identifier_init.h"
#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "boot/loading_scene_ctrl.h"
#include "boot/sdk_init.h"
#include "boot/startup_task.h"
#include "common/app_const.h"
#include "platform/sdk/advertising_id_service.h"
#include "services/cloud_services_helper.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;
using ::testing::ElementsAre;

// A task that journals its calls and finishes when told to.
class ScriptedTask : public StartupTask {
 public:
  // InStart reports while the flow is still inside its call to Start, InTick waits for the first
  // tick, and Never leaves the report to the test.
  enum class Finish { InStart, InTick, Never };
  ScriptedTask(GameStartupWorkflow& w, std::string name, int power, Finish when,
               std::vector<std::string>& journal)
      : StartupTask(w, std::move(name), power), when_(when), journal_(journal) {}
  void Start() override {
    journal_.push_back(task_name + ".Start");
    if (when_ == Finish::InStart) workflow.OnTaskFinish(*this, false);
  }
  void Tick() override {
    journal_.push_back(task_name + ".Tick");
    if (when_ == Finish::InTick) workflow.OnTaskFinish(*this, false);
  }

 private:
  Finish when_;
  std::vector<std::string>& journal_;
};

// An advertising identifier service that answers only when the test says so.
class ManualAdvertisingId : public engine::AdvertisingIdService {
 public:
  void RequestAdvertisingId(std::function<void(const engine::AdvertisingIdAnswer&)> cb) override {
    // The callback is only stored, so the test can answer after the task that asked is gone.
    pending.push_back(std::move(cb));
  }
  std::vector<std::function<void(const engine::AdvertisingIdAnswer&)>> pending;
};

class StartupWorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeManagerAndLoadingScene(); }

  // A GameManager without its own flow, and a loading scene controller that records progress.
  void MakeManagerAndLoadingScene() {
    auto& e = *engine;
    engine::SceneObject& loading = e.CreateObject("loading");
    ctrl = &loading.AddComponent<LoadingSceneCtrl>();
    gm = &e.CreateObject("GameManager").AddComponent<GameManager>();
    // Without this the manager would keep a second flow beside the one made below, and the tests
    // could not tell whose progress they see.
    gm->workflow.reset();
    gm->StartFromLoadingScene = true;
    flow = std::make_unique<GameStartupWorkflow>(*gm);
  }
  std::unique_ptr<ScriptedTask> Task(const char* name, int power, ScriptedTask::Finish when) {
    return std::make_unique<ScriptedTask>(*flow, name, power, when, journal);
  }

  // The order of these members matters: the flow is destroyed first, then the engine its manager
  // lives in, and last the journal, to which the tasks hold a reference.
  std::vector<std::string> journal;
  TestEngine engine;
  LoadingSceneCtrl* ctrl = nullptr;
  GameManager* gm = nullptr;
  std::unique_ptr<GameStartupWorkflow> flow;
};

TEST_F(StartupWorkflowTest, AnEmptyFlowStartsNothing) {
  flow->StartFlow();
  flow->Tick();
  EXPECT_TRUE(flow->tasks.empty());
  // With no tasks the sum of powers is zero; the total must stay 0 and not become the result of a
  // division by it.
  EXPECT_EQ(flow->m_TotalPercent, 0.0f);
}

TEST_F(StartupWorkflowTest, TasksFinishingInStartChainInOneCall) {
  using F = ScriptedTask::Finish;
  // The powers 1, 2 and 1 add up to 4, so the shares are 25, 50 and 25 percent. After a and b the
  // total is 75.
  flow->AddTask(Task("a", 1, F::InStart));
  flow->AddTask(Task("b", 2, F::InStart));
  flow->AddTask(Task("c", 1, F::InTick));
  flow->StartFlow();
  EXPECT_THAT(journal, ElementsAre("a.Start", "b.Start", "c.Start"));
  EXPECT_NEAR(flow->m_TotalPercent, 75.0f, 1e-4);
  ASSERT_EQ(flow->tasks.size(), 1u);
  EXPECT_NEAR(flow->tasks.front()->my_total_percent, 25.0f, 1e-4);
  flow->Tick();
  EXPECT_TRUE(flow->tasks.empty());
  EXPECT_NEAR(flow->m_TotalPercent, 100.0f, 1e-4);
}

TEST_F(StartupWorkflowTest, SeveralTasksMayCompleteInOneTick) {
  using F = ScriptedTask::Finish;
  flow->AddTask(Task("a", 1, F::InTick));
  flow->AddTask(Task("b", 1, F::InStart));
  flow->AddTask(Task("c", 1, F::InStart));
  flow->AddTask(Task("d", 1, F::Never));
  flow->StartFlow();
  // This tick goes to a alone. Its end starts b and c, which finish at once, and then d, which
  // gets no tick until the next call.
  flow->Tick();
  EXPECT_THAT(journal, ElementsAre("a.Start", "a.Tick", "b.Start", "c.Start", "d.Start"));
  flow->Tick();
  EXPECT_EQ(journal.back(), "d.Tick");
  EXPECT_EQ(flow->tasks.size(), 1u);
}

TEST_F(StartupWorkflowTest, ProgressOfAHundredEqualsTheFinishThatFollows) {
  using F = ScriptedTask::Finish;
  flow->AddTask(Task("a", 3, F::Never));
  flow->AddTask(Task("b", 4, F::Never));
  flow->StartFlow();
  // The task never finishes by itself, so the test reports for it; b is then at the front.
  flow->OnTaskFinish(*flow->tasks.front(), true);
  StartupTask& b = *flow->tasks.front();
  flow->OnProgress(b, 50);
  // Powers 3 and 4 give shares of 3/7 and 4/7, so half of b makes 5/7, about 0.714. The controller
  // counts from 0 to 1, the flow's own total from 0 to 100.
  EXPECT_NEAR(ctrl->m_Percentage, (3.0f / 7 + 0.5f * 4.0f / 7), 1e-5);
  flow->OnProgress(b, 100);
  const float shown = ctrl->m_Percentage;
  flow->OnTaskFinish(b, false);
  // Compared exactly: a bar already shown as full must not move, even by a rounding error, when
  // the finish follows.
  EXPECT_EQ(ctrl->m_Percentage, shown);
  flow->OnTaskFinish(b, false);  // a second report of the same task changes nothing
  EXPECT_NEAR(flow->m_TotalPercent, 100.0f, 1e-4);
}

TEST_F(StartupWorkflowTest, WithoutTheLoadingSceneNoProgressIsShown) {
  using F = ScriptedTask::Finish;
  gm->StartFromLoadingScene = false;
  flow->AddTask(Task("a", 1, F::InStart));
  flow->AddTask(Task("b", 1, F::InStart));
  flow->StartFlow();
  // The tasks still run to their end; only the display is left out.
  EXPECT_TRUE(flow->tasks.empty());
  EXPECT_EQ(ctrl->m_Percentage, 0.0f);
}

TEST_F(StartupWorkflowTest, AdvertisingIdentifierGoesOnWithoutTheAnswerAndTakesItLater) {
  auto service = std::make_shared<ManualAdvertisingId>();
  // Put in place before the flow starts, so that the request lands in this service and waits
  // there.
  engine->SetService<engine::AdvertisingIdService>(service);
  // Shared by the whole process, so a value from an earlier test could pass for the answer.
  AppConst::Adid = "";
  flow->AddTask(std::make_unique<AdvertisingIdentifierInit>(*flow));
  flow->StartFlow();
  EXPECT_EQ(flow->tasks.size(), 1u);  // finishes on its first tick, not inside Start
  flow->Tick();
  EXPECT_TRUE(flow->tasks.empty());
  flow.reset();  // the task is gone when the answer comes
  ASSERT_EQ(service->pending.size(), 1u);
  // The answer must reach the setting without touching the task or its flow, both already
  // destroyed.
  service->pending[0]({"ad-1234", true, ""});
  EXPECT_EQ(AppConst::Adid, "ad-1234");
}

TEST_F(StartupWorkflowTest, SdkInitWaitsAboutOneSecondOrForTheCloudServices) {
  flow->AddTask(std::make_unique<SdkInit>(*flow));
  flow->StartFlow();
  int frames = 0;
  // The limit of 100 frames turns a task that never finishes into a failed count and not an
  // endless loop.
  while (!flow->tasks.empty() && frames < 100) {
    engine->Step(0.25);
    flow->Tick();
    ++frames;
  }
  EXPECT_EQ(frames, 6);  // first tick at 0.25 s; 1.25 s is one second past it, 1.5 s more

  auto again = std::make_unique<GameStartupWorkflow>(*gm);
  again->AddTask(std::make_unique<SdkInit>(*again));
  again->StartFlow();
  // The first tick only begins the wait. No engine step follows, so game time stands still and the
  // finish below can come only from the cloud services.
  again->Tick();
  EXPECT_EQ(again->tasks.size(), 1u);
  // With no cloud services SDK the sequence is finished at once.
  CloudServicesHelper::CloudServicesInitAsync(gm->engine());
  again->Tick();
  EXPECT_TRUE(again->tasks.empty());
}

}  // namespace
