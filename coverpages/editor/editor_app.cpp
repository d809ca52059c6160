#include "coverpages/editor/editor_app.h"

#include <cctype>
#include <sstream>

#include "coverpages/editor/cover_class_ids.h"
#include "platform/ole/local_server.h"
#include "coverpages/editor/rasterise.h"
#include "platform/win16/registry.h"
#include "platform/win16/resources.h"

WIN16_RESOURCE_SCRIPT(pagedesk);

namespace cover {

namespace {

bool IsEmbeddingWord(const std::string& word) {
  if (word.size() != 10 || (word[0] != '/' && word[0] != '-')) return false;
  std::string rest = word.substr(1);
  for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return rest == "embedding";
}

void SetKey(const std::string& key, const std::string& value) {
  win16::RegSetValue(win16::HKEY_CLASSES_ROOT, key.c_str(), win16::REG_SZ, value.c_str(),
                     static_cast<win16::DWORD>(value.size()));
}

}  // namespace

CEditorApp::CEditorApp(std::string command_line) : winfw::CWinApp("PAGEDESK") {
  // The class library takes the embedding word off the command line.
  std::istringstream words(command_line);
  std::string word;
  while (words >> word) {
    if (IsEmbeddingWord(word)) {
      embedding_ = true;
      continue;
    }
    if (!command_line_.empty()) command_line_ += ' ';
    command_line_ += word;
  }
}

win16::HINSTANCE EditorInstance() {
  static const win16::HINSTANCE instance = win16::RegisterModule("PAGEDESK", win16_resources_pagedesk);
  return instance;
}

void RegisterShellFileTypes() {
  const std::string clsid = CLSID_CoverPage.ToString();
  SetKey(".vcp", "CoverPage");
  SetKey("CoverPage", "Velmira Cover Page Document");
  SetKey("CoverPage\\CLSID", clsid);
  SetKey("CoverPage\\shell\\open\\command", "PAGEDESK.EXE %1");
  SetKey("CLSID\\" + clsid, "Velmira Cover Page Document");
  SetKey("CLSID\\" + clsid + "\\LocalServer", "PAGEDESK.EXE");
  SetKey("CLSID\\" + clsid + "\\ProgID", "CoverPage");
}

winfw::BOOL CEditorApp::InitInstance() {
  // Objects are served by their own programs, one process per object.
  ole::SetObjectFactory(ole::StartLocalServer);
  RegisterShellFileTypes();
  if (embedding_) {
    RunRasteriseMode();
    return 0;
  }
  win16::MessageBox(0, "The interactive cover page editor is not part of this build.", "Velmira Cover Page Editor",
                    win16::MB_OK);
  return 0;
}

int CEditorApp::ExitInstance() {
  ole::SetObjectFactory(nullptr);
  return winfw::CWinApp::ExitInstance();
}

}  // namespace cover
