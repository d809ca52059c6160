// The text and field objects served inside the calling process: the
// objects' own document classes behind the object interface, for programs
// that make or read cover pages without starting the object servers.
#pragma once

#include "platform/ole/object.h"
#include "platform/winfw/ole_server.h"

namespace cover {

// Installs the process's object factory for CLSID_PageNote and
// CLSID_PageSlot; any other class answers REGDB_E_CLASSNOTREG.
void InstallLocalServers();

// The server document behind a client item's object, when it is served here.
winfw::COleServerDoc* LocalServerDocument(ole::OleObject* object);

}  // namespace cover
