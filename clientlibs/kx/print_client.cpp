/*
 * Stands in the background as the window that answers for one user until it is destroyed.
 * RunPrintClient checks the environment and the user's record, writes the profile entries, and
 * fills g_client with the message numbers and the answers before the window exists, so that the
 * first question to arrive can be answered. ClientProc then works from g_client alone.
 */
#include "clientlibs/kx/print_client.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dosclient/user_record.h"
#include "platform/win16/atoms.h"
#include "platform/win16/desk.h"
#include "platform/win16/profile.h"
#include "platform/win16/user.h"

using namespace win16;

namespace kx {
namespace {

struct ClientState {
  UINT get_user = 0, get_user_name = 0, handed = 0;
  WORD user_number = 0;
  ATOM user_atom = 0;
};
ClientState g_client;

void Log(const std::string& line) {
  const char* sink = std::getenv("WIN16_LOG");
  if (sink == nullptr || *sink == '\0') return;
  // Opened for appending and closed again for each line, so that lines already written survive
  // when the process is stopped.
  if (std::FILE* f = std::fopen(sink, "ab")) {
    std::fprintf(f, "kx: %s\n", line.c_str());
    std::fclose(f);
  }
}

LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Message numbers are known only at run time, hence the comparisons instead of a switch. The
  // tests against 0 keep WM_NULL from matching a number that was not registered.
  if (message == g_client.get_user && g_client.get_user != 0) return g_client.user_number;
  if (message == g_client.get_user_name && g_client.get_user_name != 0) return g_client.user_atom;
  if (message == g_client.handed && g_client.handed != 0) {
    char name[64] = {};
    const auto atom = static_cast<ATOM>(wparam);
    if (GlobalGetAtomName(atom, name, sizeof name) == 0) {
      Log("KXIIDEV2 with an atom that does not exist");
      return 0;
    }
    // The name is read and logged before the atom is deleted, since the atom may not lead to its
    // name afterwards.
    Log(std::string("KXIIDEV2 ") + name);
    GlobalDeleteAtom(atom);
    return 0;
  }
  // WM_CLOSE goes to DefWindowProc, which destroys the window; the quit posted here then ends the
  // message loop.
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

std::string TreeRoot() {
  const char* v = std::getenv("VELMIRA");
  // An unset variable becomes an empty root, which the caller refuses. Trailing separators go, but
  // not below three characters: "C:\FAX\" becomes "C:\FAX", while "C:\" stays whole.
  std::string root = v == nullptr ? "" : v;
  while (root.size() > 3 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  return root;
}

}  // namespace

int RunPrintClient(const std::vector<std::string>& args, std::string* out) {
  if (args.size() != 1 || args[0] != "/HIDE") {
    *out = "usage: kx /HIDE\n";
    return 2;
  }
  const std::string root = TreeRoot();
  const char* user_id = std::getenv("USERID");
  if (root.empty() || user_id == nullptr || *user_id == '\0') {
    *out = "kx: set VELMIRA to the fax tree and USERID to the user\n";
    return 1;
  }
  // The id as the DOS client keeps it: first letter upper case, the rest lower.
  std::string id = user_id;
  for (size_t i = 0; i < id.size(); ++i)
    id[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(id[i]))
                                     : std::tolower(static_cast<unsigned char>(id[i])));
  dosclient::UserRecord user;
  // The id must be in the record before the call, as it tells LoadUserRecord whom to look for;
  // user_number is read only after success.
  user.user_id = id;
  if (!dosclient::LoadUserRecord(root + "\\", user)) {
    *out = "kx: the user " + id + " is not registered in " + root + "\\INI\\USERS.DAT\n";
    return 1;
  }
  g_client.user_number = static_cast<WORD>(user.user_number);
  g_client.user_atom = GlobalAddAtom(id.c_str());
  if (!WritePrivateProfileString("Quenlor", "QuenlorDirectory", root.c_str(), "KX2.INI")) {
    *out = "kx: KX2.INI cannot be written\n";
    return 1;
  }
  char fax_type[16];
  // A length of 0 means the entry is missing or empty; both get "0", and any other value is left
  // alone.
  if (GetPrivateProfileString("Quenlor", "FaxTypePCX", "", fax_type, sizeof fax_type, "KX2.INI") == 0)
    WritePrivateProfileString("Quenlor", "FaxTypePCX", "0", "KX2.INI");
  g_client.get_user = RegisterWindowMessage("KXGETUSER");
  g_client.get_user_name = RegisterWindowMessage("KXGETUSERNAME");
  g_client.handed = RegisterWindowMessage("KXIIDEV2");
  WNDCLASS wc;
  wc.lpfnWndProc = ClientProc;
  wc.lpszClassName = "KXClass";
  if (RegisterClass(&wc) == 0) {
    *out = "kx: the window class cannot be registered\n";
    return 1;
  }
  const HWND window = CreateWindow("KXClass", "", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, 0, nullptr);
  if (window == 0) {
    *out = "kx: the client window cannot be made\n";
    return 1;
  }
  Log("client of " + id + " (user " + std::to_string(g_client.user_number) + ") started");
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  // The atom has to last as long as the window can hand it out, so it is deleted only after the
  // loop.
  GlobalDeleteAtom(g_client.user_atom);
  return 0;
}

}  // namespace kx
