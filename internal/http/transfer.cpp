#include "internal/http/transfer.h"

#include <string_view>

namespace calyra::http {

Transfer::~Transfer() {
  // The waker must be gone before the multi handle it wakes.
  wake.reset();
  if (attached) curl_multi_remove_handle(multi.get(), easy.get());
}

Transfer::Step Transfer::drive(const std::function<bool()>& until) {
  for (;;) {
    if (finished) return Step::Done;
    if (stop.stop_requested()) return Step::Cancelled;
    int running = 0;
    multiResult = curl_multi_perform(multi.get(), &running);
    if (multiResult != CURLM_OK) return Step::Failed;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) {
        finished = true;
        result = msg->data.result;
      }
    }
    if (finished || until()) return Step::Done;
    // Woken early by data or by curl_multi_wakeup from the stop callback.
    multiResult = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    if (multiResult != CURLM_OK) return Step::Failed;
  }
}

std::string Transfer::reason() const {
  if (multiResult != CURLM_OK) return lowerFirst(curl_multi_strerror(multiResult));
  std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return lowerFirst(text);
}

size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::string_view line(data, size * count);
  if (!t->headersDone && (line == "\r\n" || line == "\n")) {
    long code = 0;
    curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &code);
    // Interim answers (100 Continue) end a header block too; the final one has code >= 200.
    if (code >= 200) {
      t->status = code;
      t->headersDone = true;
    }
  }
  return size * count;
}

size_t Transfer::onWrite(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t len = size * count;
  if (!t->sink) {
    t->early.append(data, len);
    return len;
  }
  Result<Next> next = (*t->sink)(std::string_view(data, len));
  if (!next) {
    t->sinkError = next.error();
    return 0;  // anything short of len aborts the transfer
  }
  if (*next == Next::Stop) {
    t->sinkStopped = true;
    return 0;
  }
  return len;
}

}  // namespace calyra::http
