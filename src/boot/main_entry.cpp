/*
 * Sets the frame rate, then hands over to the singleton base; AfterGameSetup sends the framework's
 * startup command.
 */
#include "boot/main_entry.h"

#include "common/app_const.h"
#include "platform/framework/manager_registry.h"

void Main::Start() {
  engine().time().SetTargetFrameRate(AppConst::GameFrameRate);
  Singleton::Start();
}

void Main::AfterGameSetup() {
  engine().Service<engine::ManagerRegistry>().SendCommand("StartUp");
}
