// The tile server and the KuniJiban service of the tests: fixed answers per request target on a loopback server,
// plus a redirect, a stalled answer, and a 404 HTML page for everything else.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "LoopbackServer.h"
#include "online/OnlineEnv.h"

namespace dvtest {

class FakeServices {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string type = "application/octet-stream";
    bool stall = false;  ///< answer only when the test releases the server (or it stops)
  };

  void Set(const std::string& target, Answer answer) {
    std::lock_guard lock(mutex_);
    routes_[target] = std::move(answer);
  }
  void Set(const std::string& target, std::string body) { Set(target, Answer{200, std::move(body)}); }
  void Remove(const std::string& target) {
    std::lock_guard lock(mutex_);
    routes_.erase(target);
  }

  LoopbackServer& server() { return server_; }
  std::string origin() const { return server_.origin(); }

  /// An environment whose four servers are this one, with short time-outs.
  online::OnlineEnv Env(const std::filesystem::path& programFolder) const {
    online::OnlineEnv env;
    env.programFolder = programFolder;
    env.servers = {origin(), origin(), origin(), origin()};
    env.limits.connect = std::chrono::milliseconds(1000);
    env.limits.total = std::chrono::milliseconds(3000);
    env.secretKeyFile = programFolder / "secret.key";
    return env;
  }

 private:
  void Answer_(const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/stall") {
      server_.Stall();
      res.set_content("late", "text/plain");
      return;
    }
    if (req.path == "/redirect") {
      res.set_redirect("/xyz/std/15/28817/12802.png");
      return;
    }
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      const auto it = routes_.find(req.target);
      if (it == routes_.end()) {
        res.status = 404;
        res.set_content("<html><body>Not Found</body></html>", "text/html");
        return;
      }
      answer = it->second;
    }
    if (answer.stall) server_.Stall();
    res.status = answer.status;
    res.set_content(answer.body, answer.type.c_str());
  }

  std::mutex mutex_;
  std::map<std::string, Answer> routes_;
  LoopbackServer server_{[this](const httplib::Request& req, httplib::Response& res) { Answer_(req, res); }};
};

}  // namespace dvtest
