// PAGENOTE, the text object server: started by a container with
// "-Embedding", it serves one text object and ends with it.
#include "coverpages/textserver/note_app.h"

int main(int argc, char** argv) { return pagenote::RunPageNote(argc, argv); }
