#include "online/Http.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "ff/File.h"

namespace online {

namespace {

void GlobalInit() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Owned = std::unique_ptr<CURL, HandleDeleter>;

// Each thread keeps one easy handle between its requests: the handle's connection and name caches let the next
// request to the same server reuse the open connection instead of a new lookup, connect and slow start. A request is
// set up from scratch on the reset handle, so no option of an earlier request carries over. A request made while the
// thread's handle is busy gets a handle of its own.
struct ThreadHandle {
  Owned handle;
  bool busy = false;
};

class Handle {
 public:
  Handle() {
    static thread_local ThreadHandle cached;
    if (!cached.busy) {
      if (!cached.handle) cached.handle.reset(curl_easy_init());
      if (cached.handle) {
        curl_easy_reset(cached.handle.get());
        cached.busy = true;
        slot_ = &cached;
        return;
      }
    }
    own_.reset(curl_easy_init());
  }
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : own_(std::move(other.own_)), slot_(other.slot_) { other.slot_ = nullptr; }

  CURL* get() const { return slot_ ? slot_->handle.get() : own_.get(); }
  explicit operator bool() const { return get() != nullptr; }
  /// Gives the handle back: a thread's own handle stays open with its connections, another one is closed.
  void reset() {
    if (slot_) {
      // Output callbacks and their targets of this request must not outlive it.
      curl_easy_setopt(slot_->handle.get(), CURLOPT_WRITEFUNCTION, nullptr);
      curl_easy_setopt(slot_->handle.get(), CURLOPT_WRITEDATA, nullptr);
      slot_->busy = false;
      slot_ = nullptr;
    }
    own_.reset();
  }

 private:
  Owned own_;
  ThreadHandle* slot_ = nullptr;
};

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* user) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

std::size_t WriteToString(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

bool Aborted(const HttpRequest& request) {
  return (request.abort != nullptr && request.abort->load()) || (request.cancel != nullptr && request.cancel->load());
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return Aborted(*static_cast<const HttpRequest*>(user)) ? 1 : 0;
}

/// Waits out the pause in short slices so that an abort ends it; false when aborted.
bool Pause(const HttpRequest& request) {
  auto left = request.pause;
  while (left.count() > 0) {
    if (Aborted(request)) return false;
    const auto slice = std::min(left, std::chrono::milliseconds(20));
    std::this_thread::sleep_for(slice);
    left -= slice;
  }
  return !Aborted(request);
}

/// A handle with every option but the write target; nothing when curl cannot make one.
Handle MakeHandle(const std::string& url, const ProxyConfig& proxy, const HttpLimits& limits,
                  const HttpRequest& request) {
  GlobalInit();
  Handle h;
  if (!h) return h;
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (proxy.UseProxyServer) {
    curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.ProxyServer.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(proxy.ProxyPort));
    if (proxy.UseAuth) {
      // Name and password go separately so that a colon in the name cannot move the split.
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy.UserName.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy.PassWord.c_str());
    }
  } else {
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // no proxy from the environment either
  }
  if (!request.referer.empty()) curl_easy_setopt(c, CURLOPT_REFERER, request.referer.c_str());
  if (request.abort != nullptr || request.cancel != nullptr) {
    // The request outlives the transfer: the callback reads its flags.
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<HttpRequest*>(&request));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  return h;
}

bool Perform(CURL* c, const HttpRequest& request) {
  const CURLcode result = curl_easy_perform(c);
  long code = 0;
  long connectCode = 0;  // the proxy's answer to the tunnel of an https address
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  const bool ok = result == CURLE_OK && (code == 200 || code == 201);
  if (request.status != nullptr) *request.status = code;
  if (request.outcome != nullptr) {
    if (ok) {
      *request.outcome = HttpOutcome::Ok;
    } else if (code == 407 || connectCode == 407) {
      *request.outcome = HttpOutcome::ProxyAuthFailed;
    } else {
      *request.outcome = result == CURLE_OPERATION_TIMEDOUT ? HttpOutcome::TimedOut : HttpOutcome::Failed;
    }
  }
  return ok;
}

bool Fail(const HttpRequest& request) {
  if (request.outcome != nullptr) *request.outcome = HttpOutcome::Failed;
  if (request.status != nullptr) *request.status = 0;
  return false;
}

}  // namespace

bool httpGetToFile(const std::string& url, const std::filesystem::path& dest, const ProxyConfig& proxy,
                   const HttpLimits& limits, const HttpRequest& request) {
  ff::AtomicFile file(dest);
  if (!file.stream()) return Fail(request);
  if (!Pause(request)) return Fail(request);
  Handle h = MakeHandle(url, proxy, limits, request);
  if (!h) return Fail(request);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, file.stream());
  const bool ok = Perform(h.get(), request);
  h.reset();
  if (ok && !file.Commit()) return Fail(request);  // an uncommitted temporary file is removed by ~AtomicFile
  return ok;
}

std::optional<std::string> httpGetToMemory(const std::string& url, const ProxyConfig& proxy, const HttpLimits& limits,
                                           const HttpRequest& request) {
  if (!Pause(request)) {
    Fail(request);
    return std::nullopt;
  }
  Handle h = MakeHandle(url, proxy, limits, request);
  if (!h) {
    Fail(request);
    return std::nullopt;
  }
  std::string body;
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &WriteToString);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
  if (!Perform(h.get(), request)) return std::nullopt;
  return body;
}

}  // namespace online
