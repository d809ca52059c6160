#include "dostools/pagepeek/pagepeek.h"

int main(int argc, char** argv) { return pagepeek::PagePeekMain(argc, argv); }
