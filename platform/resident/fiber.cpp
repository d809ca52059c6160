#include "platform/resident/fiber.h"

#include <cstdint>

namespace resident {

Fiber::Fiber(size_t stack_bytes) : stack_(new char[stack_bytes]), stack_bytes_(stack_bytes) {}

Fiber::~Fiber() = default;

void Fiber::Trampoline(unsigned int hi, unsigned int lo) {
  auto* self = reinterpret_cast<Fiber*>(static_cast<uintptr_t>(hi) << 32 | lo);
  self->body_();
  self->done_ = true;
  self->running_ = false;
  // uc_link returns to the caller's context.
}

bool Fiber::Start(std::function<void()> body) {
  if (started_ && !done_) return false;
  body_ = std::move(body);
  started_ = true;
  done_ = false;
  getcontext(&fiber_);
  fiber_.uc_stack.ss_sp = stack_.get();
  fiber_.uc_stack.ss_size = stack_bytes_;
  fiber_.uc_link = &caller_;
  const auto self = reinterpret_cast<uintptr_t>(this);
  makecontext(&fiber_, reinterpret_cast<void (*)()>(&Fiber::Trampoline), 2,
              static_cast<unsigned int>(self >> 32), static_cast<unsigned int>(self & 0xFFFFFFFFu));
  running_ = true;
  swapcontext(&caller_, &fiber_);
  return done_;
}

void Fiber::Suspend() {
  running_ = false;
  swapcontext(&fiber_, &caller_);
  running_ = true;
}

bool Fiber::Resume() {
  if (!suspended()) return done_;
  swapcontext(&caller_, &fiber_);
  return done_;
}

}  // namespace resident
