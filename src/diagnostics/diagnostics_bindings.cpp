#include "diagnostics/diagnostics_bindings.h"

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/fps_shower.h"
#include "diagnostics/mail_manager.h"
#include "diagnostics/runtime_log.h"
#include "diagnostics/screen_log.h"
#include "diagnostics/write_files.h"
#include "platform/core/engine.h"
#include "platform/script/class_binder.h"
#include "platform/script/script_error.h"

template <>
struct engine::IsScriptClass<WriteFiles> : std::true_type {};
template <>
struct engine::IsScriptClass<MailManager> : std::true_type {};

namespace {

using engine::Engine;
using MailCallback = std::function<void(bool, std::string)>;

LogType ToLogType(int type) {
  if (type < 0 || type > 4) {
    throw engine::ScriptError(
        "WriteFiles.Log: " + std::to_string(type) +
        " is not a log type (Error 0, Assert 1, Warning 2, Log 3, Exception 4)");
  }
  return static_cast<LogType>(type);
}

WriteFiles* WritFile(Engine& engine) {
  return &WriteFiles::WritFile(engine);
}
void Log(Engine& engine, int type, std::string_view text) {
  WriteFiles::WritFile(engine).Log(ToLogType(type), text);
}
void WriteStringToFile(Engine& engine) {
  WriteFiles::WritFile(engine).WriteStringToFile();
}
std::string WriteFrameToFile(Engine& engine, std::string_view txt) {
  return WriteFiles::WriteFrameToFile(engine, txt);
}

void SendEmail(Engine& engine, std::string host, int port, std::string subject, std::string body,
               std::string reciver, std::string sender, std::string password,
               MailCallback callback) {
  MailManager::SendEmail(engine, std::move(host), port, std::move(subject), std::move(body),
                         std::move(reciver), std::move(sender), std::move(password),
                         std::move(callback));
}
void SendEmailWithAttachments(Engine& engine, std::string host, int port, std::string subject,
                              std::string body, std::string reciver, std::string sender,
                              std::string password, std::vector<std::string> attachments,
                              MailCallback callback) {
  MailManager::SendEmailWithAttachments(
      engine, std::move(host), port, std::move(subject), std::move(body), std::move(reciver),
      std::move(sender), std::move(password), std::move(attachments), std::move(callback));
}

float GetThrowCoin() {
  return FPSShower::ThrowCoin;
}
void SetThrowCoin(float v) {
  FPSShower::ThrowCoin = v;
}
float GetCollectCoin() {
  return FPSShower::CollectCoin;
}
void SetCollectCoin(float v) {
  FPSShower::CollectCoin = v;
}
bool IsAndroid64bit() {
  return FPSShower::IsAndroid64bit();
}

void LogError(std::optional<std::string> message) {
  ScreenLog::LogError(message.value_or(std::string()));
}

RuntimeLog* RuntimeLogInstance(Engine& engine) {
  return RuntimeLog::Instance(engine);
}
std::string SaveLog(RuntimeLog& log) {
  return log.OnBtnSaveLogToFile();
}

}  // namespace

void RegisterDiagnosticsBindings(engine::LuaState& state) {
  using engine::BindClass;

  BindClass<WriteFiles>(state, "WriteFiles")
      .StaticProperty<&WritFile>("WritFile")
      .StaticFunction<&Log>("Log")
      .StaticFunction<&WriteStringToFile>("WriteStringToFile")
      .StaticFunction<&WriteFrameToFile>("WriteFrameToFile");

  BindClass<MailManager>(state, "MailManager")
      .StaticFunction<&SendEmail>("SendEmail")
      .StaticFunction<&SendEmailWithAttachments>("SendEmailWithAttachments");

  BindClass<FPSShower>(state, "FPSShower")
      .StaticProperty<&GetThrowCoin, &SetThrowCoin>("ThrowCoin")
      .StaticProperty<&GetCollectCoin, &SetCollectCoin>("CollectCoin")
      .StaticFunction<&IsAndroid64bit>("IsAndroid64bit");

  BindClass<ScreenLog>(state, "ScreenLog")
      .Field<&ScreenLog::toggleKey>("toggleKey")
      .Field<&ScreenLog::shakeToOpen>("shakeToOpen")
      .Field<&ScreenLog::shakeAcceleration>("shakeAcceleration")
      .Field<&ScreenLog::restrictLogCount>("restrictLogCount")
      .Field<&ScreenLog::maxLogs>("maxLogs")
      .StaticFunction<&LogError>("LogError");

  BindClass<RuntimeLog>(state, "RuntimeLog")
      .StaticProperty<&RuntimeLogInstance>("Instance")
      .Method<&RuntimeLog::OnBtnShowLog>("OnBtnShowLog")
      .Method<&SaveLog>("OnBtnSaveLogToFile")
      .Method<&RuntimeLog::OnBtnCopyLogDetail>("OnBtnCopyLogDetail")
      .Method<&RuntimeLog::OnBtnSendLog>("OnBtnSendLog");
}
