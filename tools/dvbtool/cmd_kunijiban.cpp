// dvbtool [--home DIR] kunijiban WEST NORTH EAST SOUTH FOLDER [--pause MS] [--timeout SECONDS]: downloads the
// boring XML files of the KuniJiban service inside an area (decimal degrees) into FOLDER, as the boring-add dialog
// does, without windows. --timeout limits each request (60 s unless given).
// Server addresses ("Servers.json") and proxy settings ("Proxy.json") come from the program folder (--home DIR, else
// $DVBORING_HOME, else the folder of dvbtool).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>

#include "Commands.h"
#include "ff/Missing.h"
#include "ff/Text.h"
#include "online/KunijibanAgent.h"
#include "online/ProxyConfig.h"

namespace dvbtool {

namespace {

// Set by the signal handler and read through TerminalProgress::Cancelled(). A signal handler may
// portably write only a few kinds of object, and volatile sig_atomic_t is one. Nothing here sets
// it back to 0, so one Ctrl+C holds for the rest of the run.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) { interrupted = 1; }

// Progress goes to stderr, which leaves stdout to the final counts. Cancelled() is how a Ctrl+C
// reaches the agent during the download.
class TerminalProgress : public ff::win::IProgress {
 public:
  void SetLine1(const std::string& text) override { std::cerr << text << '\n'; }
  void SetLine2(const std::string& text) override { std::cerr << "  " << text << '\n'; }
  void SetRange(int steps) override { std::cerr << steps << " file(s) in the area\n"; }
  void Step() override {}
  bool Cancelled() const override { return interrupted != 0; }
};

// Stands in for the message boxes: the text is printed and the answer is Ok whichever buttons were
// offered, so a run never waits at the keyboard.
class TerminalMessages : public ff::win::IMessageSink {
 public:
  ff::win::MessageAnswer Show(const std::string& text, const std::string&, ff::win::MessageKind,
                              ff::win::MessageButtons) override {
    std::cerr << "dvbtool: " << text << '\n';
    return ff::win::MessageAnswer::Ok;
  }
};

}  // namespace

// Checks all arguments before touching the disk, then builds the environment, runs the download
// and turns its result into messages and an exit status.
int RunKunijiban(const Context& ctx, const Args& args) {
  const char* usage =
      "(usage: dvbtool [--home DIR] kunijiban WEST NORTH EAST SOUTH FOLDER [--pause MS] [--timeout SECONDS])";
  std::vector<std::string> positional;
  int pauseMs = 3000;
  double timeoutSeconds = 0;  // 0: the environment's
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The i + 1 test keeps args[++i] inside the array; an option in last place falls through to
    // the positional arguments.
    if (args[i] == "--pause" && i + 1 < args.size()) {
      // The fallback -1 makes unreadable text fail the same test as a negative number; 0 is
      // accepted.
      pauseMs = ff::ParseInt(args[++i], -1);
      if (pauseMs < 0) return Fail(std::string("kunijiban: --pause takes milliseconds ") + usage);
    } else if (args[i] == "--timeout" && i + 1 < args.size()) {
      timeoutSeconds = ff::ParseDouble(args[++i]);
      // The upper bound, one day, also keeps the later conversion to whole milliseconds in range.
      if (ff::IsMissing(timeoutSeconds) || !(timeoutSeconds > 0) || timeoutSeconds > 86400) {
        return Fail(std::string("kunijiban: --timeout takes seconds (more than 0) ") + usage);
      }
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 5) return Fail(std::string("kunijiban: four degrees and a folder ") + usage);
  double v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = ff::ParseDouble(positional[static_cast<std::size_t>(i)]);
    if (ff::IsMissing(v[i])) return Fail("kunijiban: not a number: '" + positional[static_cast<std::size_t>(i)] + "'");
  }
  // The values stay in command-line order, west, north, east, south, and must match the order in
  // which KjArea declares its members.
  const online::KjArea area{v[0], v[1], v[2], v[3]};
  if (area.west > area.east || area.south > area.north) {
    return Fail("kunijiban: WEST must not exceed EAST, nor SOUTH exceed NORTH");
  }
  const std::filesystem::path folder = positional[4];
  std::error_code ec;
  // The outcome is judged by is_directory below, so a folder that already exists is accepted.
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return Fail("kunijiban: cannot create '" + folder.string() + "'");

  // The program folder as every command takes it (--home, $DVBORING_HOME, the folder of dvbtool), and its key.
  online::OnlineEnv env = online::MakeOnlineEnv(ProgramFolder(ctx));
  env.secretKeyFile = SecretKeyFile(ctx);
  if (timeoutSeconds > 0) {
    env.limits.total = std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000));
    // Connecting may not outlast the whole request: --timeout 2.5 gives a total of 2500 ms, and a
    // longer connect limit is cut to that.
    env.limits.connect = std::min(env.limits.connect, env.limits.total);
  }
  online::ProxyConfig proxy;
  // A missing proxy file is no error and gives no message; only one that exists and fails to load
  // is reported.
  if (std::filesystem::exists(env.ProxyFile(), ec) && !online::loadProxyConfig(proxy, env.ProxyFile(), env.secretKeyFile)) {
    std::cerr << "dvbtool: cannot read " << env.ProxyFile().string() << "; going without a proxy\n";
  }
  TerminalMessages messages;
  online::CKunijibanAgent agent(env, nullptr, messages);
  agent.SetProxy(proxy);
  agent.SetXmlPause(std::chrono::milliseconds(pauseMs));

  // The handler is in place only around the download; before and after it Ctrl+C ends the program
  // at once.
  std::signal(SIGINT, OnInterrupt);
  TerminalProgress progress;
  const online::KjDownloadResult r = agent.DownloadXmlForArea(area, folder, &progress);
  std::signal(SIGINT, SIG_DFL);

  // Printed before the failure checks, so the counts appear even when the command then fails.
  std::cout << "downloaded: " << r.downloaded << "\nnot borings: " << r.notBoring
            << "\nfailed marker tiles: " << r.failedTiles << '\n';
  for (const auto& f : r.failedFiles) std::cerr << "dvbtool: kunijiban: not taken: " << f.name << " (" << f.reason << ")\n";
  if (r.cancelled) std::cerr << "dvbtool: kunijiban: cancelled\n";
  if (r.failed) {
    return Fail(r.timedOut ? "kunijiban: the server did not answer in time; the files before it were kept"
                           : "kunijiban: the download stopped (" + r.stopReason + "); the files before it were kept");
  }
  if (r.failedTiles > 0) {
    const std::string why =
        r.timedOutTiles == 0 ? std::string()
                             : " (" + std::to_string(r.timedOutTiles) + " timed out: the server did not answer in time)";
    return Fail("kunijiban: " + std::to_string(r.failedTiles) + " marker tile(s) could not be fetched or read" + why +
                (r.timedOut ? "; no file was downloaded after the time-out" : "; the borings they hold were not downloaded"));
  }
  // failedFiles also lists the files that were not borings, which do not fail the command: 5
  // entries with 2 not borings leave 3 refused. The subtraction is unsigned, so notBoring must not
  // exceed the list's size.
  const std::size_t refused = r.failedFiles.size() - static_cast<std::size_t>(r.notBoring);
  if (refused > 0) {
    return Fail("kunijiban: " + std::to_string(refused) +
                " file(s) could not be fetched; the others were downloaded; a rerun into the same folder fetches "
                "what is missing");
  }
  return 0;
}

}  // namespace dvbtool
