#include "diagnostics/mail_manager.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/core/engine.h"
#include "platform/core/settings.h"

#define ENGINE_LOG_DOMAIN "diagnostics"

namespace {

constexpr std::int64_t kTicksAtUnixEpoch = 621'355'968'000'000'000;

// The local time as ticks of 100 ns since 0001-01-01, in decimal.
std::string LocalTicks() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::int64_t sinceEpoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
  return std::to_string(kTicksAtUnixEpoch + sinceEpoch +
                        static_cast<std::int64_t>(local.tm_gmtoff) * 10'000'000);
}

std::string RfcDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", &local);
  return text;
}

void Wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

struct Job {
  std::string token;
  MailMessage message;
  MailAccountOptions options;
};

struct Result {
  std::string token;
  bool success = false;
  std::string message;
};

// curl's handles for one send, freed however the send ends.
struct CurlSend {
  CURL* curl = curl_easy_init();
  curl_mime* mime = nullptr;
  curl_slist* headers = nullptr;
  curl_slist* recipients = nullptr;
  ~CurlSend() {
    curl_slist_free_all(headers);
    curl_slist_free_all(recipients);
    if (mime != nullptr) curl_mime_free(mime);
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

int AbortWhenStopping(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

Result SendOne(Job& job, std::atomic<bool>& stopping) {
  Result result{job.token, false, {}};
  const MailMessage& m = job.message;
  for (const std::string& path : m.attachments) {
    if (path.empty()) continue;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
      result.message = "the attachment " + path + " is not a readable file";
      return result;
    }
  }
  CurlSend send;
  if (send.curl == nullptr) {
    result.message = "the mail client could not start";
    return result;
  }
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = send.curl;
  const std::string url = MailUrl(m, job.options);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (!UsesImplicitTls(m, job.options))
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!job.options.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, job.options.caFile.c_str());
  curl_easy_setopt(c, CURLOPT_USERNAME, m.sender.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, m.password.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(job.options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT,
                   static_cast<long>(std::min<std::int64_t>(job.options.timeout.count(), 30)));
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopping);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stopping);
  const std::string from = "<" + m.sender + ">";
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  send.recipients = curl_slist_append(send.recipients, ("<" + m.reciver + ">").c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, send.recipients);

  const std::string headers[] = {
      "Date: " + RfcDate(),
      AddressHeader("From", m.sender, m.sender),
      AddressHeader("To", m.reciver, m.reciver),
      "Subject: " + EncodeHeaderWord(m.subject),
      "Message-ID: <" + job.token + "." + m.sender + ">",
  };
  for (const std::string& h : headers) send.headers = curl_slist_append(send.headers, h.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, send.headers);

  send.mime = curl_mime_init(c);
  curl_mimepart* text = curl_mime_addpart(send.mime);
  curl_mime_data(text, m.body.data(), m.body.size());
  curl_mime_type(text, "text/plain; charset=UTF-8");
  curl_mime_encoder(text, "base64");
  for (const std::string& path : m.attachments) {
    if (path.empty()) continue;
    curl_mimepart* part = curl_mime_addpart(send.mime);
    curl_mime_filedata(part, path.c_str());
    curl_mime_type(part, "application/octet-stream");
    curl_mime_encoder(part, "base64");
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, send.mime);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);

  const CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) {
    result.success = true;
    result.message = "Success";
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    result.message = "Canceled";
  } else {
    result.message = curl_easy_strerror(code);
    if (error[0] != '\0') result.message += std::string(": ") + error;
  }
  return result;
}

}  // namespace

// The mailer's thread and its two queues.
struct MailManager::Worker {
  void Start() {
    thread = std::thread([this] { Run(); });
  }
  void Stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    for (Job& job : jobs) Wipe(job.message.password);
  }
  void Add(Job job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
      ++unfinished;
    }
    wake.notify_one();
  }
  // Waits until every job added has a result (or the time is up).
  void WaitForResults(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    done.wait_for(lock, timeout, [this] { return jobs.empty() && running == 0; });
  }
  std::deque<Result> TakeResults() {
    std::deque<Result> out;
    std::lock_guard lock(mutex);
    out.swap(results);
    return out;
  }
  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !jobs.empty(); });
      if (stopping) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      ++running;
      lock.unlock();
      Result result = SendOne(job, stopping);
      Wipe(job.message.password);
      lock.lock();
      --running;
      results.push_back(std::move(result));
      done.notify_all();
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  int running = 0;
  std::deque<Job> jobs;
  std::deque<Result> results;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> unfinished{0};  // added and not delivered on the main thread
  std::thread thread;
};

MailManager::MailManager(engine::Engine& engine)
    : engine_(engine), worker_(std::make_shared<Worker>()) {
  worker_->Start();
  hook_ = engine_.AddHook(engine::FramePhase::Completions, [this] { Deliver(); });
  pending_ = engine_.Service<engine::PendingWork>().Register("mail", [this] { return inFlight(); });
}

MailManager::~MailManager() {
  // The engine is going: what is still on its way is cancelled and nobody is called back.
  engine_.RemoveHook(hook_);
  worker_->Stop();
}

MailManager& MailManager::Of(engine::Engine& engine) {
  return engine.Service<MailManager>();
}

std::size_t MailManager::inFlight() const {
  return worker_->unfinished;
}

MailAccountOptions MailManager::AccountOptions() const {
  MailAccountOptions options;
  const auto* settings = engine_.FindService<engine::Settings>();
  if (settings == nullptr) return options;
  try {
    const std::string tls = settings->GetString("mail.tls", "auto");
    if (tls == "implicit") {
      options.tls = MailTls::Implicit;
    } else if (tls == "starttls") {
      options.tls = MailTls::StartTls;
    } else if (tls != "auto") {
      ENGINE_LOG_WARNING(engine_.log(),
                         "mail.tls: '{}' is not auto, implicit or starttls; using auto", tls);
    }
    options.caFile = settings->GetString("mail.caFile");
    const std::int64_t timeout = settings->GetInt("mail.timeoutSeconds", options.timeout.count());
    if (timeout >= 1) options.timeout = std::chrono::seconds(timeout);
  } catch (const engine::SettingsError& e) {
    ENGINE_LOG_WARNING(engine_.log(), "{}; using the default mail transport", e.what());
  }
  return options;
}

std::string MailManager::Send(MailMessage message, Callback callback) {
  std::string token = LocalTicks();
  while (callbacks_.count(token) > 0) token = std::to_string(std::stoll(token) + 1);
  callbacks_[token] = callback ? std::move(callback) : Callback([](bool, std::string) {});
  ENGINE_LOG_INFO(engine_.log(), "mail {}: sending to {} through {}:{}", token, message.reciver,
                  message.host, message.port > 0 ? message.port : kSmtpDefaultPort);
  worker_->Add(Job{token, std::move(message), AccountOptions()});
  return token;
}

void MailManager::DeliverWhenDone(std::chrono::milliseconds timeout) {
  worker_->WaitForResults(timeout);
  Deliver();
}

void MailManager::Deliver() {
  std::deque<Result> results = worker_->TakeResults();
  for (Result& result : results) {
    --worker_->unfinished;
    auto it = callbacks_.find(result.token);
    if (it == callbacks_.end()) continue;
    Callback callback = std::move(it->second);
    callbacks_.erase(it);
    if (!result.success) {
      ENGINE_LOG_WARNING(engine_.log(), "mail {}: {}", result.token, result.message);
    }
    callback(result.success, result.message);
  }
}

void MailManager::SendEmail(engine::Engine& engine, std::string host, int port, std::string subject,
                            std::string body, std::string reciver, std::string sender,
                            std::string password, Callback callback) {
  SendEmailWithAttachments(engine, std::move(host), port, std::move(subject), std::move(body),
                           std::move(reciver), std::move(sender), std::move(password), {},
                           std::move(callback));
}

std::string MailManager::SendEmailWithAttachments(engine::Engine& engine, std::string host,
                                                  int port, std::string subject, std::string body,
                                                  std::string reciver, std::string sender,
                                                  std::string password,
                                                  std::vector<std::string> attachments,
                                                  Callback callback) {
  MailMessage message{std::move(host),     port,
                      std::move(subject),  std::move(body),
                      std::move(reciver),  std::move(sender),
                      std::move(password), std::move(attachments)};
  return Of(engine).Send(std::move(message), std::move(callback));
}
