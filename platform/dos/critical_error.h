// The DOS critical-error interrupt (24h): the routine that answers a disk or
// device error of a DOS call (0 ignore, 1 retry, 2 end the program, 3 fail
// the call). On Linux no DOS call stops for an operator; the vector is kept
// so that a program that hooks it around a child can do so as on DOS, and
// layers that meet a device error ask it what to do.
#pragma once

#include <cstdint>

namespace dos {

using CriticalErrorRoutine = uint8_t (*)();

// Installs routine as the handler of interrupt 24h (nullptr: the default,
// which fails the call) and answers the one it replaces.
CriticalErrorRoutine SetCriticalErrorVector(CriticalErrorRoutine routine);
CriticalErrorRoutine CriticalErrorVector();

// The current handler's answer for a critical error.
uint8_t RaiseCriticalError();

}  // namespace dos
