#include "platform/net/memory_http_transport.h"

#include <algorithm>

namespace engine {

MemoryHttpAnswer MemoryHttpAnswer::Ok(std::string body) {
  MemoryHttpAnswer answer;
  answer.body = std::move(body);
  return answer;
}

MemoryHttpAnswer MemoryHttpAnswer::Status(int status, std::string body) {
  MemoryHttpAnswer answer;
  answer.status = status;
  answer.reason = status == 200 ? "OK" : "";
  answer.body = std::move(body);
  return answer;
}

MemoryHttpAnswer MemoryHttpAnswer::Failure(HttpRequestState state, std::string error) {
  MemoryHttpAnswer answer;
  answer.state = state;
  answer.status = 0;
  answer.reason.clear();
  answer.error = std::move(error);
  return answer;
}

std::vector<std::uint64_t> MemoryHttpTransport::held() const {
  std::vector<std::uint64_t> ids;
  for (const HttpJob& job : held_) ids.push_back(job.id);
  return ids;
}

bool MemoryHttpTransport::Answer(std::uint64_t id, MemoryHttpAnswer answer) {
  auto it = std::find_if(held_.begin(), held_.end(), [id](const HttpJob& j) { return j.id == id; });
  if (it == held_.end()) return false;
  ready_.push_back({std::move(*it), std::move(answer)});
  held_.erase(it);
  return true;
}

void MemoryHttpTransport::Start(HttpJob job) {
  requests_.push_back(job);
  std::optional<MemoryHttpAnswer> answer =
      handler_ ? handler_(job) : std::optional(MemoryHttpAnswer::Status(404));
  if (answer) {
    ready_.push_back({std::move(job), std::move(*answer)});
  } else {
    held_.push_back(std::move(job));
  }
}

void MemoryHttpTransport::Abort(std::uint64_t id) {
  const auto matches = [id](const auto& entry) {
    if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, Ready>) {
      return entry.job.id == id;
    } else {
      return entry.id == id;
    }
  };
  const std::size_t dropped = std::erase_if(held_, matches) + std::erase_if(ready_, matches);
  if (dropped > 0) aborted_.push_back(id);
}

HttpDelivery MemoryHttpTransport::Take() {
  HttpDelivery delivery;
  for (const std::uint64_t id : aborted_) {
    HttpOutcome outcome;
    outcome.id = id;
    outcome.state = HttpRequestState::Aborted;
    delivery.outcomes.push_back(std::move(outcome));
  }
  aborted_.clear();
  std::vector<Ready> ready;
  ready.swap(ready_);
  for (Ready& entry : ready) {
    HttpOutcome outcome;
    outcome.id = entry.job.id;
    outcome.state = entry.answer.state;
    if (entry.answer.state != HttpRequestState::Finished) {
      outcome.error = std::move(entry.answer.error);
      delivery.outcomes.push_back(std::move(outcome));
      continue;
    }
    HttpResponseHead head{entry.answer.status, std::move(entry.answer.reason),
                          std::move(entry.answer.headers)};
    const std::string& body = entry.answer.body;
    if (entry.job.method == HttpMethod::Head) {
      // A HEAD answer has no body, whatever the handler gave.
    } else if (entry.job.fragmentSize > 0) {
      HttpFragments batch;
      batch.id = entry.job.id;
      batch.head = head;
      for (std::size_t at = 0; at < body.size(); at += entry.job.fragmentSize) {
        const std::size_t end = std::min(body.size(), at + entry.job.fragmentSize);
        batch.fragments.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(at),
                                     body.begin() + static_cast<std::ptrdiff_t>(end));
      }
      if (!batch.fragments.empty()) delivery.fragments.push_back(std::move(batch));
    } else {
      outcome.data.assign(body.begin(), body.end());
    }
    outcome.head = std::move(head);
    delivery.outcomes.push_back(std::move(outcome));
  }
  return delivery;
}

}  // namespace engine
