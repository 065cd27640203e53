// An HTTP server on 127.0.0.1 for tests: a handler function answers every GET, and every request is logged. A
// stalled answer waits until the test releases it or the server stops, so no test waits on a real time-out longer
// than its client's own.
#pragma once

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace dvtest {

struct LoggedRequest {
  std::string target;  ///< path with query, or the absolute address a proxy is asked for
  std::string referer;
  std::string proxyAuthorization;
};

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit LoopbackServer(Handler handler, int threads = 48) : handler_(std::move(handler)) {
    // As production servers do: no header/body split waiting on a delayed ACK, and many requests per connection.
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(1000);
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    // The library listens with a queue of only 5 connections: a client that opens more at once has the rest of its
    // connection attempts dropped and retried by its system a second later. Servers queue hundreds, so the socket
    // is kept here and given the system's queue length once it listens.
    socket_t listening = INVALID_SOCKET;
    server_.set_socket_options([&listening](socket_t sock) {
      httplib::default_socket_options(sock);
      listening = sock;
    });
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        log_.push_back({req.target, req.get_header_value("Referer"), req.get_header_value("Proxy-Authorization")});
      }
      handler_(req, res);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    server_.set_socket_options(httplib::default_socket_options);  // the lambda above refers to this frame
    if (listening != INVALID_SOCKET) ::listen(listening, SOMAXCONN);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    Release();
    server_.stop();
    // The server's workers wait on idle keep-alive connections for seconds before they look at the stop; a client
    // that keeps its connections open (the program's download threads do) would hold every test that long.
    ShutDownAcceptedConnections();
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<LoggedRequest> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::size_t count() const { return log().size(); }
  /// Requests whose target contains text.
  std::size_t count(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& r : log()) {
      if (r.target.find(text) != std::string::npos) ++n;
    }
    return n;
  }
  void ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
  }

  /// For handlers: waits until Release() or the server's end (at most ten seconds).
  void Stall() {
    std::unique_lock lock(stallMutex_);
    ++stalled_;
    stall_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    --stalled_;
  }
  /// Handlers waiting in Stall now.
  int stalled() const {
    std::lock_guard lock(stallMutex_);
    return stalled_;
  }
  void Release() {
    {
      std::lock_guard lock(stallMutex_);
      released_ = true;
    }
    stall_.notify_all();
  }

 private:
  // Ends the connections this server accepted: sockets of this process whose own address is the server's port (a
  // client's socket to the server has the port as its peer, not its own). Their workers then read the end of the
  // stream at once and finish.
  void ShutDownAcceptedConnections() const {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    while (const dirent* entry = ::readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      if (fd <= 2 || fd == ::dirfd(fds)) continue;
      sockaddr_in local{};
      socklen_t length = sizeof local;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) continue;
      if (ntohs(local.sin_port) == port_) ::shutdown(fd, SHUT_RDWR);
    }
    ::closedir(fds);
  }

  Handler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<LoggedRequest> log_;
  mutable std::mutex stallMutex_;
  int stalled_ = 0;
  std::condition_variable stall_;
  bool released_ = false;
};

/// A forward proxy on 127.0.0.1 that demands Basic authentication with the given "Basic ..." header value and
/// fetches the absolute address it is asked for from the (loopback) origin.
class LoopbackProxy {
 public:
  explicit LoopbackProxy(std::string expectedAuthorization)
      : expected_(std::move(expectedAuthorization)),
        server_([this](const httplib::Request& req, httplib::Response& res) { Forward(req, res); }) {}

  int port() const { return server_.port(); }
  const LoopbackServer& server() const { return server_; }

 private:
  void Forward(const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Proxy-Authorization") != expected_) {
      res.status = 407;
      res.set_header("Proxy-Authenticate", "Basic realm=\"test\"");
      return;
    }
    const std::string prefix = "http://";
    if (req.target.rfind(prefix, 0) != 0) {
      res.status = 400;
      return;
    }
    const auto slash = req.target.find('/', prefix.size());
    const std::string host = req.target.substr(prefix.size(), slash - prefix.size());
    const std::string path = slash == std::string::npos ? "/" : req.target.substr(slash);
    httplib::Client client("http://" + host);
    client.set_read_timeout(10, 0);
    auto answer = client.Get(path.c_str());
    if (!answer) {
      res.status = 502;
      return;
    }
    res.status = answer->status;
    res.body = answer->body;
    for (const auto& [k, v] : answer->headers) {
      if (k == "Location" || k == "Content-Type") res.set_header(k.c_str(), v);
    }
  }

  std::string expected_;
  LoopbackServer server_;
};

}  // namespace dvtest
