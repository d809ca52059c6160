// PCLCNV.COM: the printer utility run around text reports.
#include "platform/converters/converters.h"
#include "platform/resident/session_program.h"

int main(int argc, char** argv) {
  resident::JoinSession();  // a program of a pop-up session prints through its chains
  return converters::PclCnvMain({argv + 1, argv + argc});
}
