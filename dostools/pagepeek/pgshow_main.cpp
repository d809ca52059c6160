#include "dostools/pagepeek/pgshow.h"

int main(int argc, char** argv) { return pagepeek::PgShowMain(argc, argv); }
