// Objects served by programs of their own, one process per object.
//
// The container starts the program its class names in the registration
// database (CLSID\{...}\LocalServer) with "-Embedding" and the handle of a
// window of its own; the server makes a hidden window, tells the container
// its handle with the registered message "OleServerReady", and from then on
// answers "OleCall" messages sent to it (sent, not posted: the container
// waits, and the desk serves calls nested inside). Data crosses in
// shareable global blocks, whose handles mean the same block in both
// processes; a block a call returns belongs to the caller. The server ends
// when the container closes the object, or when the container's window has
// gone (checked once a second), so no server outlives its container.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ole/object.h"
#include "platform/win16/metafile.h"

namespace ole {

enum OleCallOp : uint16_t {
  kCallLoad = 1,        // lParam: block with the storage as a compound file's bytes; 0: a new object
  kCallGetExtent = 2,   // lParam: aspect; returns a block of cx, cy (32-bit each) or 0
  kCallSave = 3,        // returns a block with the storage as a compound file's bytes
  kCallPicture = 4,     // returns a METAFILEPICT block (its metafile the caller's too) or 0
  kCallGetData = 5,     // lParam: format; returns the rendered block or 0
  kCallDoVerb = 6,      // lParam: verb; returns an HRESULT
  kCallClose = 7,       // the server ends
  // In-place activation.
  kCallActivateInPlace = 8,   // lParam: block (kInPlaceSite...); returns the object's window or 0
  kCallSetObjectRects = 9,    // lParam: block of two RECTs, position and clip (screen); HRESULT
  kCallUIDeactivate = 10,     // HRESULT
  kCallInPlaceDeactivate = 11,  // HRESULT
  kCallGetInPlaceMenu = 12,   // returns a block of MenuBytes or 0
  kCallGetCommandPrompt = 13,  // lParam: command; returns a block of its prompt's characters or 0
};

// What a server asks of its container, sent to the container's site
// window with the registered message "OleSiteCall" (wParam the operation).
enum OleSiteOp : uint16_t {
  kSiteSaveObject = 1,         // HRESULT
  kSiteDataChange = 2,         // lParam: aspect
  kSitePosRectChange = 3,      // lParam: block of a RECT (screen)
  kSiteUIDeactivate = 4,
  kSiteInPlaceDeactivate = 5,
  kSiteShowWindow = 6,         // lParam: 1 shown, 0 closed
};

// Starts the class's server and returns its object (loaded from storage,
// or new when create), or the failure: REGDB_E_CLASSNOTREG when the class
// has no server, CO_E_SERVER_EXEC_FAILURE when it does not start or answer.
HRESULT StartLocalServer(const CLSID& clsid, std::shared_ptr<Storage> storage, bool create,
                         std::shared_ptr<OleObject>& object);

constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005);

// The server side: what one object answers.
class ServedObject {
 public:
  virtual ~ServedObject() = default;
  // Takes the object's data from the storage (null: a new object).
  virtual HRESULT Load(std::shared_ptr<Storage> storage) = 0;
  virtual OleObject& object() = 0;
  // The object's picture as a metafile (hMF 0: none); the caller owns it.
  virtual win16::METAFILEPICT Picture() = 0;
};

// Runs the server for one object until its container closes it or goes:
// container is the window handle from the command line. Returns the exit code.
int ServeEmbedding(uint16_t container, const std::function<std::unique_ptr<ServedObject>()>& make);
// The same in two halves, for a program that runs its own message loop
// between them: BeginServing makes the object and tells the container it is
// ready (false when it cannot); the loop ends with WM_QUIT when the
// container closes the object or goes; EndServing lets the object go.
bool BeginServing(uint16_t container, const std::function<std::unique_ptr<ServedObject>()>& make);
void EndServing();

// The container's window handle after "-Embedding" (or "/Embedding") on a
// command line, 0 when there is none.
uint16_t EmbeddingContainer(int argc, char** argv);

// Registers the class's local server program in the registration database.
void RegisterLocalServer(const CLSID& clsid, const char* program, const char* prog_id, const char* type_name);
// Marks the class as one containers insert and activate in place: its
// verbs are "&Edit" (0, in place) and "&Open" (1, its own window).
void RegisterInPlaceServer(const CLSID& clsid, const char* prog_id);

}  // namespace ole
