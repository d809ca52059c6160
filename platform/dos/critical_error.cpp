#include "platform/dos/critical_error.h"

namespace dos {

namespace {
CriticalErrorRoutine g_routine = nullptr;
}  // namespace

CriticalErrorRoutine SetCriticalErrorVector(CriticalErrorRoutine routine) {
  CriticalErrorRoutine old = g_routine;
  g_routine = routine;
  return old;
}

CriticalErrorRoutine CriticalErrorVector() { return g_routine; }

uint8_t RaiseCriticalError() { return g_routine != nullptr ? g_routine() : 3; }

}  // namespace dos
