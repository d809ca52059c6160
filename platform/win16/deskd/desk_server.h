// The desk: the one broker process of a Windows session. It hands out window
// handles (so a handle names the same window in every process), keeps the
// registered names (window messages and clipboard formats), the global atoms,
// the shareable memory blocks (memfds, named by 16-bit handles) and the
// clipboard, and carries posted and sent messages between processes. With
// WIN16_DISPLAY=x11 it holds the session's X connection: an X window per
// shown top-level window of every client, put from the frames the clients
// hand it in shared memory, and their input sent back to the owner.
//
// One thread serves every client in turn, so the desk's tables need no
// locks. A client that ends, or whose socket fails, loses its windows, its
// hold on memory blocks and the clipboard if it had it open; calls sent to it
// are answered as failed. Global atoms are not a process's own (a program may
// add an atom, post it and end before the receiver deletes it), so they stay.
#pragma once

#include <string>

namespace win16::desk {

struct ServerOptions {
  std::string socket_path;
  // Stay after the last client has gone (otherwise the desk ends once no
  // client has been connected for `linger_ms`).
  bool keep = false;
  int linger_ms = 300;
};

// Runs the desk until it is no longer needed or SIGTERM comes. SOCKET.lock is
// held (and holds the desk's process id) while it runs. Returns 0 when it ran and ended
// normally, 1 when another desk already serves the path (its lock file is
// held), 2 when the socket could not be made.
int RunServer(const ServerOptions& options);

}  // namespace win16::desk
