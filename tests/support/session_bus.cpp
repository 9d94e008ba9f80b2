#include "session_bus.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ready_line_server.h"

namespace fixture {

namespace {

// No service directories: a name nobody owns stays unowned. The policy is
// the stock session bus's (a narrower one left the daemon answering nobody).
constexpr const char kConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

SessionBus::SessionBus() {
    char name[] = "/tmp/fxhost-bus-XXXXXX";
    if (!mkdtemp(name)) return;
    directory_ = name;
    std::string configuration = kConfiguration;
    configuration.replace(configuration.find("@DIR@"), 5, directory_);
    const std::string path = directory_ + "/session.conf";
    std::ofstream(path) << configuration;
    const ReadyLineServer daemon = StartReadyLineServer(
        {"dbus-daemon", "--config-file=" + path, "--nofork", "--print-address=@FD@"}, 10000);
    daemon_pid_ = daemon.pid;
    address_ = daemon.line;
}

SessionBus::~SessionBus() {
    StopReadyLineServer(daemon_pid_);
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

}  // namespace fixture
