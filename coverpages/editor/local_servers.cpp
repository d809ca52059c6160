/*
 * Sets up a process-wide factory that builds a text or field document, fills it and wraps it in an
 * object without a window. LocalServerDocument goes the other way, from such an object back to its
 * document.
 */
#include "coverpages/editor/local_servers.h"

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/fieldserver/page_slot_doc.h"
#include "coverpages/textserver/page_note_doc.h"

namespace cover {

namespace {

// An object served in the container's own process has no window of its
// own: showing or opening it has nothing to show, and it is ready as it is.
class WindowlessObject final : public winfw::CServerObject {
 public:
  using winfw::CServerObject::CServerObject;
  ole::HRESULT DoVerb(int32_t verb) override {
    if (verb == ole::OLEIVERB_PRIMARY || verb == ole::OLEIVERB_SHOW || verb == ole::OLEIVERB_OPEN) return ole::S_OK;
    return winfw::CServerObject::DoVerb(verb);
  }
};

}  // namespace

void InstallLocalServers() {
  ole::SetObjectFactory([](const ole::CLSID& clsid, std::shared_ptr<ole::Storage> storage, bool create,
                           std::shared_ptr<ole::OleObject>& object) -> ole::HRESULT {
    // Owned here until the object takes it over, so an early return or an exception frees it.
    std::unique_ptr<winfw::COleServerDoc> document;
    if (clsid == CLSID_PageNote) {
      document = std::make_unique<pagenote::CPageNoteDoc>();
    } else if (clsid == CLSID_PageSlot) {
      document = std::make_unique<pageslot::CPageslotDoc>();
    } else {
      return ole::REGDB_E_CLASSNOTREG;
    }
    try {
      if (create) {
        if (!document->OnNewDocument()) return ole::E_FAIL;
      } else {
        document->LoadEmbedding(*storage);
      }
    } catch (winfw::CFileException& e) {
      // A negative code is already a failing HRESULT and is passed on. Zero or a positive one
      // would read as success to the caller, so it becomes a read fault.
      return e.m_lOsError < 0 ? e.m_lOsError : ole::STG_E_READFAULT;
    } catch (winfw::CException&) {
      return ole::STG_E_READFAULT;
    }
    object = std::make_shared<WindowlessObject>(clsid, std::move(document), storage);
    return ole::S_OK;
  });
}

winfw::COleServerDoc* LocalServerDocument(ole::OleObject* object) {
  // A null object, or one of another kind, gives null from the cast and so a null document.
  auto* served = dynamic_cast<winfw::CServerObject*>(object);
  return served != nullptr ? served->document() : nullptr;
}

}  // namespace cover
