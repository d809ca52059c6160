// The Windows client's part in printing to the fax printer: the window of
// class KXClass that the printer driver finds, its answers to KXGETUSER
// (the user number) and KXGETUSERNAME (a global atom with the user name,
// the client's own, kept while it runs), and KXIIDEV2, whose atom names the
// first page of a printed fax: the client logs the name and deletes the
// atom. At start it writes KX2.INI's [Quenlor] QuenlorDirectory (the tree
// of VELMIRA, without a trailing "\") and, when missing, FaxTypePCX = 0.
//
// The user is USERID's record in the tree's USERS.DAT. Lines go to the file
// WIN16_LOG names ("kx: KXIIDEV2 S0010001.01f").
#pragma once

#include <string>
#include <vector>

namespace kx {

// `kx /HIDE`: the client without a window shown, until its window is
// closed (WM_CLOSE) or the process is stopped. Returns the exit code; a
// client that cannot start says why in `out` and returns 1.
int RunPrintClient(const std::vector<std::string>& args, std::string* out);

}  // namespace kx
