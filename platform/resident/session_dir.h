// The private directory of one terminal session: its memory image, the
// resident's socket and the LPT1 FIFO live there, under
// $XDG_RUNTIME_DIR/velmira/session-<pid> (else /tmp/velmira-<uid>/...).
//
// The host holds a lock on the directory's "host.lock" for the session's
// life; the directory goes when the session ends. A session whose host was
// killed leaves its directory: the next start finds it by the lock that
// nobody holds any more and hands its image to a clean-up before removing
// it.
#pragma once

#include <functional>
#include <string>

namespace resident {

class SessionDirectory {
 public:
  // Makes the directory of this process's session and takes its lock;
  // first removes the directories of dead sessions, each after
  // clean_up(image path of that session) when its image is there.
  explicit SessionDirectory(const std::function<void(const std::string& image)>& clean_up);
  // Removes the directory with all it holds.
  ~SessionDirectory();
  SessionDirectory(const SessionDirectory&) = delete;
  SessionDirectory& operator=(const SessionDirectory&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }
  std::string image() const { return path_ + "/session.pc"; }

 private:
  std::string path_;
  int lock_fd_ = -1;
};

}  // namespace resident
