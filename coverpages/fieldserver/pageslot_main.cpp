// PAGESLOT, the field object server: started by a container with
// "-Embedding", it serves one field object and ends with it.
#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/fieldserver/page_slot_doc.h"

int main(int argc, char** argv) {
  return winfw::RunObjectServer(argc, argv,
                                {cover::CLSID_PageSlot, "PAGESLOT.EXE", "pageslot", pageslot::kPageSlotProgId,
                                 "Velmira Cover Page Field", "Cover Page Addressbook Fields",
                                 [] { return std::make_unique<pageslot::CPageslotDoc>(); }});
}
