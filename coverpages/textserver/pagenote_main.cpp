// PAGENOTE, the text object server: started by a container with
// "-Embedding", it serves one text object and ends with it.
#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/textserver/page_note_doc.h"

int main(int argc, char** argv) {
  return winfw::RunObjectServer(argc, argv,
                                {cover::CLSID_PageNote, "PAGENOTE.EXE", "pagenote", pagenote::kPageNoteProgId,
                                 "PageNote Document", "Pagenote Windows Application",
                                 [] { return std::make_unique<pagenote::CPageNoteDoc>(); }});
}
