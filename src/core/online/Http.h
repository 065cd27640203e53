// HTTP GET on libcurl's easy interface, no retries. Each thread reuses one handle, so consecutive requests of a
// thread to the same server share an open connection (keep-alive) and the name lookup; no option carries over.
//
// Every request applies the proxy settings (Basic authentication, user name and password sent as "user:password"),
// the time-outs of the environment (2 s to connect, 60 s in total by default), follows at most 10 redirects between
// http and https addresses only, and verifies TLS peers with the system's certificates. A file download is written
// to a temporary file beside the destination and renamed into place only when the server answered 200 or 201 and
// the whole body was stored: a failed download never leaves a partial or error body where a cache would find it,
// and a file already at the destination stays as it was. Requests never throw.
//
// A request may be given an abort flag and a cancel flag: they are polled while the request runs (and during its
// pause), and either one set ends the request promptly as a failure. Background fetches use them so that their owner
// (and the command that asked for them) can stop them.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "online/OnlineEnv.h"
#include "online/ProxyConfig.h"

namespace online {

/// How a request ended, for callers that report time-outs and a refused proxy login apart from other failures.
enum class HttpOutcome {
  Ok,
  TimedOut,         ///< no complete answer within the time-out
  ProxyAuthFailed,  ///< the proxy answered 407: it refused the user name or password (or wants one)
  Failed,
};

struct HttpRequest {
  std::string referer;                  ///< sent as Referer when not empty
  std::chrono::milliseconds pause{0};   ///< wait before the request (the XML downloader waits 3000 ms)
  const std::atomic<bool>* abort = nullptr;  ///< ends the request when it becomes true
  const std::atomic<bool>* cancel = nullptr;  ///< a second such flag (the owner's, besides the work's own)
  HttpOutcome* outcome = nullptr;            ///< when set, receives how the request ended
  long* status = nullptr;  ///< when set, receives the server's HTTP status (0 when no answer came)
};

/// Fetches url into dest. True when the server answered 200 or 201 and the body is stored in dest. Fails at once,
/// without a request, when the temporary file beside dest cannot be created.
bool httpGetToFile(const std::string& url, const std::filesystem::path& dest, const ProxyConfig& proxy,
                   const HttpLimits& limits, const HttpRequest& request = {});

/// Fetches url into memory: the body when the server answered 200 or 201, else nothing.
std::optional<std::string> httpGetToMemory(const std::string& url, const ProxyConfig& proxy, const HttpLimits& limits,
                                           const HttpRequest& request = {});

}  // namespace online
