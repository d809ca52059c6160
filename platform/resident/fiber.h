// Handlers that wait on their own stack.
//
// A resident program's event handler may have to wait for DOS to become
// free: on a PC it saves its stack and registers, returns into the
// interrupted program, and is resumed later from a timer tick or the idle
// interrupt. Here such a handler runs as a fiber: Start runs it on a stack
// of its own until it ends or calls Suspend; Resume continues it from the
// Suspend, on whatever code calls Resume (a tick, an idle interrupt). All on
// one thread, so the machine stays deterministic under a stepped clock.
#pragma once

#include <ucontext.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace resident {

class Fiber {
 public:
  explicit Fiber(size_t stack_bytes = 256 * 1024);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Runs body on the fiber's stack until it ends or suspends. Answers true
  // when it ended. Not while the fiber is already started.
  bool Start(std::function<void()> body);
  // From inside the body: back to whoever started or resumed the fiber.
  // Returns when Resume is called.
  void Suspend();
  // Continues a suspended body until it ends or suspends again. Answers
  // true when it ended.
  bool Resume();

  bool running() const { return running_; }    // inside the body now
  bool suspended() const { return started_ && !running_ && !done_; }
  bool done() const { return done_; }

 private:
  static void Trampoline(unsigned int hi, unsigned int lo);

  std::unique_ptr<char[]> stack_;
  size_t stack_bytes_;
  ucontext_t fiber_{};
  ucontext_t caller_{};
  std::function<void()> body_;
  bool started_ = false;
  bool running_ = false;
  bool done_ = false;
};

}  // namespace resident
