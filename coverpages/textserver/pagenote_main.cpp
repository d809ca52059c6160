// PAGENOTE, the text object server: started by a container with
// "-Embedding", it serves one text object and ends with it.
#include <cstdio>
#include <cstring>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/textserver/page_note_doc.h"
#include "platform/win16/user.h"

int main(int argc, char** argv) {
  const char* usage = "usage: pagenote -Embedding WINDOW   (started by a container for one text object)\n";
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "/?"))) {
    std::fputs(usage, stdout);
    return 0;
  }
  uint16_t container = ole::EmbeddingContainer(argc, argv);
  if (container == 0) {
    if (argc > 1) {
      std::fputs(usage, stderr);
      return 2;
    }
    ole::RegisterLocalServer(cover::CLSID_PageNote, "PAGENOTE.EXE", pagenote::kPageNoteProgId, "PageNote Document");
    win16::MessageBox(0, "This server can only be run from a container application.", "Pagenote Windows Application",
                      win16::MB_OK);
    return 1;
  }
  return ole::ServeEmbedding(container, [] {
    return std::make_unique<winfw::CServedDocument>(cover::CLSID_PageNote,
                                                    [] { return std::make_unique<pagenote::CPageNoteDoc>(); });
  });
}
