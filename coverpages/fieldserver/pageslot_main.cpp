// PAGESLOT, the field object server: started by a container with
// "-Embedding", it serves one field object and ends with it.
#include "coverpages/fieldserver/slot_app.h"

int main(int argc, char** argv) { return pageslot::RunPageSlot(argc, argv); }
