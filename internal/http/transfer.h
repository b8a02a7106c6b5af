#pragma once

// Private to the HTTP layer: one running transfer on a multi handle of its own, so that a
// stop request can wake the wait at once. Included by .cpp files only.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "internal/errors/error.h"
#include "internal/http/curl_handles.h"
#include "internal/http/sink.h"

namespace calyra::http {

// Used by one thread at a time: the one that sent the request and then reads the body.
// Only the stop callback runs elsewhere, and all it does is wake the wait.
struct Transfer {
  struct Waker {
    CURLM* multi;
    void operator()() const { curl_multi_wakeup(multi); }
  };
  enum class Step { Done, Cancelled, Failed };

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  // Runs the transfer until `until()` holds or it has finished, waiting for the network in
  // between. Cancelled once the stop token is set; Failed when the multi handle fails.
  Step drive(const std::function<bool()>& until);
  // Why the transfer failed, in lower case.
  std::string reason() const;

  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onWrite(char* data, size_t size, size_t count, void* self);

  std::string body;  // the request body; libcurl reads it in place
  HeaderList headers;
  EasyHandle easy;
  MultiHandle multi;
  bool attached = false;
  std::optional<std::stop_callback<Waker>> wake;
  std::stop_token stop;
  char errbuf[CURL_ERROR_SIZE] = {};

  long status = 0;
  bool headersDone = false;
  std::string early;  // body bytes that came with the headers, before anyone read
  const BodySink* sink = nullptr;
  std::optional<Error> sinkError;
  bool sinkStopped = false;

  bool finished = false;
  CURLcode result = CURLE_OK;
  CURLMcode multiResult = CURLM_OK;
};

}  // namespace calyra::http
