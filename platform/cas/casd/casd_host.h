// The driver process: the CAS drivers of its configuration behind one Unix
// socket, each served as its own multiplex number.
//
// Requests are answered one at a time, each on its own connection, so a
// caller that stops half-way holds the driver for at most a second. Between
// requests the drivers do their timed work, unless the host runs in step
// mode (CAS_STEP=1), where work is done only when a "STEP" or "TICK"
// command asks for it, so that tests need no sleeps.
#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "platform/cas/casd/driver.h"

namespace casd {

class Host {
 public:
  Host() = default;
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Starts the drivers and listens on the socket. Fails when another live
  // driver process listens there already.
  bool Start(const std::vector<LineConfig>& lines, const std::string& socket_path, bool step_mode,
             std::string* error);
  // Serves until Stop() (or a "STOP" command, or SIGTERM/SIGINT when the
  // handlers are installed); then unregisters the lines and removes the socket.
  void Run();
  void Stop() { stop_ = true; }

  // Answers one request; the socket loop calls it, and so can a test.
  cas::wire::Reply Handle(const cas::wire::Request& request);

  // Sets SIGTERM and SIGINT to stop every Host's Run.
  static void InstallSignalHandlers();

 private:
  void Serve(int fd);
  void Close();
  cas::wire::Reply Control(const std::string& command);
  Driver* DriverFor(uint8_t multiplex);

  std::vector<std::unique_ptr<Driver>> drivers_;
  std::string socket_path_;
  int listen_fd_ = -1;
  bool step_mode_ = false;
  bool stop_ = false;
};

}  // namespace casd
