#include "dostools/pagepeek/pagepeek.h"
#include "platform/resident/session_program.h"

int main(int argc, char** argv) {
  resident::JoinSession();  // a program of a pop-up session prints through its chains
  return pagepeek::PagePeekMain(argc, argv);
}
