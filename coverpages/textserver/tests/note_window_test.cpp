// A text object opened in the server's own window (the open verb): its
// frame with the embedding menu, File Update saving into the container, a
// container that cannot be updated, and Exit closing the window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/textserver/note_app.h"
#include "coverpages/textserver/note_view.h"
#include "platform/ole/data_transfer.h"
#include "platform/win16/commdlg.h"
#include "platform/win16/menus.h"
#include "platform/winfw/doc_template.h"

WIN16_RESOURCE_SCRIPT(pagenote);

namespace pagenote {
namespace {

namespace fs = std::filesystem;

class App : public winfw::CWinApp {
 public:
  App() : CWinApp("Pagenote Windows Application") {}
};

// The container: it records what the object tells it and answers saves
// as it is told to.
class Site : public ole::ClientSite {
 public:
  ole::HRESULT SaveObject() override {
    ++saves;
    return save_answer;
  }
  void OnDataChange(uint32_t) override {}
  void OnPosRectChange(const win16::RECT&) override {}
  void OnUIDeactivate() override {}
  void OnInPlaceDeactivate() override {}
  void OnShowWindow(bool shown) override { shows.push_back(shown); }

  ole::HRESULT save_answer = ole::S_OK;
  int saves = 0;
  std::vector<bool> shows;
};

// The person at the font dialog: once it is up, puts 24 in its size box
// and presses OK.
win16::HHOOK g_hook = 0;
bool g_answered = false;
win16::LRESULT AtTheFontDialog(int16_t code, win16::WPARAM wparam, win16::LPARAM lparam) {
  const auto* msg = reinterpret_cast<const win16::MSG*>(lparam);
  if (!g_answered && code == win16::HC_ACTION && msg != nullptr) {
    for (win16::HWND w = msg->hwnd; w != 0; w = win16::GetParent(w)) {
      if (win16::GetDlgItem(w, win16::cmb3) == 0) continue;
      win16::SetWindowText(win16::GetDlgItem(w, win16::cmb3), "24");
      win16::PostMessage(w, win16::WM_COMMAND, win16::IDOK, 0);
      g_answered = true;
      break;
    }
  }
  return win16::CallNextHookEx(g_hook, code, wparam, lparam);
}

class NoteWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = fs::temp_directory_path() / ("note_window_" + std::to_string(getpid()) + ".log");
    fs::remove(log_);
    setenv("WIN16_DESK", "none", 1);
    setenv("WIN16_LOG", log_.c_str(), 1);
    static App app;
    static const win16::HINSTANCE instance = win16::RegisterModule("PAGENOTE", win16_resources_pagenote);
    winfw::AfxWinInit(instance);
    docs_ = std::make_unique<winfw::CSingleDocTemplate>(2, RUNTIME_CLASS(CPageNoteDoc), RUNTIME_CLASS(CMainFrame),
                                                        RUNTIME_CLASS(CText));
    docs_->SetServerInfo(5, 4, RUNTIME_CLASS(CInPlaceFrame));
    auto* document = static_cast<CPageNoteDoc*>(docs_->CreateNewDocument());
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnNewDocument());
    document->m_bAutoDelete = false;
    document_ = document;
    std::shared_ptr<ole::Storage> storage;
    ASSERT_EQ(ole::StgCreateStorageInMemory(storage), ole::S_OK);
    object_ = std::make_unique<winfw::CServerObject>(cover::CLSID_PageNote,
                                                     std::unique_ptr<winfw::COleServerDoc>(document), storage);
    object_->SetClientSite(&site_);
  }
  void TearDown() override {
    object_.reset();
    docs_.reset();
    unsetenv("WIN16_DESK");
    unsetenv("WIN16_LOG");
  }
  void Pump() {
    win16::MSG msg;
    while (win16::PeekMessage(&msg, 0, 0, 0, win16::PM_REMOVE)) {
      win16::TranslateMessage(&msg);
      win16::DispatchMessage(&msg);
    }
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Bar(win16::HMENU menu) const {
    std::string bar;
    for (int i = 0; i < win16::GetMenuItemCount(menu); ++i) {
      char text[64] = {};
      win16::GetMenuString(menu, static_cast<win16::UINT>(i), text, sizeof text, win16::MF_BYPOSITION);
      bar += (i > 0 ? "|" : "") + std::string(text);
    }
    return bar;
  }
  // Types into the view's edit box.
  void Edit(const std::string& text) {
    const win16::HWND edit = win16::GetDlgItem(document_->note_view->m_hWnd, 1000);
    for (char c : text) win16::SendMessage(edit, win16::WM_CHAR, static_cast<uint8_t>(c), 1);
  }

  fs::path log_;
  std::unique_ptr<winfw::CSingleDocTemplate> docs_;
  CPageNoteDoc* document_ = nullptr;
  std::unique_ptr<winfw::CServerObject> object_;
  Site site_;
};

TEST_F(NoteWindow, OpenShowsTheEmbeddingMenuAndUpdateSavesTheTypedText) {
  ASSERT_EQ(object_->DoVerb(ole::OLEIVERB_OPEN), ole::S_OK);
  winfw::CFrameWnd* frame = document_->m_pOpenFrame;
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(site_.shows, std::vector<bool>{true});
  const win16::HMENU bar = win16::GetMenu(frame->m_hWnd);
  EXPECT_EQ(Bar(bar), "&File|&Edit|&Help");
  EXPECT_EQ(Bar(win16::GetSubMenu(bar, 0)), "&Update||E&xit");
  EXPECT_EQ(win16::GetMenuItemID(win16::GetSubMenu(bar, 0), 0), 57609);
  ASSERT_NE(document_->note_view, nullptr);
  EXPECT_FALSE(document_->IsModified());

  Edit("Own window");
  EXPECT_TRUE(document_->IsModified());
  ASSERT_TRUE(win16::ChooseMenuCommand(frame->m_hWnd, 57609));
  Pump();
  EXPECT_EQ(site_.saves, 1);
  EXPECT_EQ(document_->note_text, "Own window");
  EXPECT_FALSE(document_->IsModified());
}

TEST_F(NoteWindow, AContainerThatCannotBeUpdatedIsToldAndTheObjectStaysModified) {
  site_.save_answer = ole::E_FAIL;
  ASSERT_EQ(object_->DoVerb(ole::OLEIVERB_OPEN), ole::S_OK);
  Edit("Lost?");
  ASSERT_TRUE(win16::ChooseMenuCommand(document_->m_pOpenFrame->m_hWnd, 57609));
  Pump();
  EXPECT_NE(Log().find("Could not update client."), std::string::npos) << Log();
  EXPECT_TRUE(document_->IsModified());
}

// A stored text longer than the edit box takes is told about when it is
// taken, and taken all the same; typing stops at 80 characters.
TEST_F(NoteWindow, AStoredTextOverEightyCharactersIsToldAndKept) {
  const std::string long_text(90, 'x');
  document_->note_text = long_text.c_str();
  ASSERT_EQ(object_->DoVerb(ole::OLEIVERB_OPEN), ole::S_OK);
  ASSERT_TRUE(win16::ChooseMenuCommand(document_->m_pOpenFrame->m_hWnd, 57609));
  Pump();
  EXPECT_NE(Log().find("Please enter no more than 80 characters."), std::string::npos) << Log();
  EXPECT_EQ(document_->note_text, long_text.c_str());

  document_->note_text = "";
  document_->UpdateAllViews(nullptr);
  Edit(std::string(85, 'y'));
  const win16::HWND edit = win16::GetDlgItem(document_->note_view->m_hWnd, 1000);
  EXPECT_EQ(win16::GetWindowTextLength(edit), 80);
}

// Font: the chosen font goes into note_font and onto the edit box; choosing
// does not mark the document modified.
TEST_F(NoteWindow, FontChangesTheEditBoxWithoutMarkingTheDocument) {
  ASSERT_EQ(object_->DoVerb(ole::OLEIVERB_OPEN), ole::S_OK);
  const win16::HWND edit = win16::GetDlgItem(document_->note_view->m_hWnd, 1000);
  g_answered = false;
  g_hook = win16::SetWindowsHookEx(win16::WH_GETMESSAGE, AtTheFontDialog, 0, 0);
  ASSERT_TRUE(win16::ChooseMenuCommand(document_->m_pOpenFrame->m_hWnd, 32771));
  Pump();
  win16::UnhookWindowsHookEx(g_hook);
  EXPECT_TRUE(g_answered);
  EXPECT_EQ(document_->note_font.lfHeight, -24);
  const auto after = static_cast<win16::HFONT>(win16::SendMessage(edit, win16::WM_GETFONT, 0, 0));
  EXPECT_NE(after, 0);
  EXPECT_EQ(after, document_->note_view->m_font.m_hObject);
  EXPECT_FALSE(document_->IsModified());
}

TEST_F(NoteWindow, ExitClosesTheWindowSavingTheObject) {
  ASSERT_EQ(object_->DoVerb(ole::OLEIVERB_OPEN), ole::S_OK);
  Edit("Closing");
  ASSERT_TRUE(win16::ChooseMenuCommand(document_->m_pOpenFrame->m_hWnd, 57665));
  Pump();
  EXPECT_EQ(document_->m_pOpenFrame, nullptr);
  EXPECT_EQ(site_.shows, (std::vector<bool>{true, false}));
  EXPECT_EQ(site_.saves, 1);
  EXPECT_EQ(document_->note_text, "Closing");
  // The object lives on and opens again.
  ASSERT_EQ(object_->DoVerb(ole::OLEIVERB_OPEN), ole::S_OK);
  EXPECT_NE(document_->m_pOpenFrame, nullptr);
}

}  // namespace
}  // namespace pagenote
namespace pagenote {
namespace {

// In place the view is the object's place: no scroll bars, and the edit box
// fills it (the text box follows), though the form's template is larger;
// the in-place frame is a drop target.
TEST_F(NoteWindow, InPlaceTheEditBoxFillsTheObjectsPlace) {
  ole::InPlaceFrameInfo info;
  info.position = {71, 98, 307, 120};
  info.clip = {50, 50, 600, 400};
  win16::HWND window = 0;
  ASSERT_EQ(object_->ActivateInPlace(info, &window), ole::S_OK);
  // The in-place frame takes drops.
  struct Nothing : ole::DropTarget {
    ole::HRESULT DragEnter(std::shared_ptr<ole::DataObject>, uint32_t, win16::POINT, uint32_t*) override { return 0; }
    ole::HRESULT DragOver(uint32_t, win16::POINT, uint32_t*) override { return 0; }
    ole::HRESULT DragLeave() override { return 0; }
    ole::HRESULT Drop(std::shared_ptr<ole::DataObject>, uint32_t, win16::POINT, uint32_t*) override { return 0; }
  } nothing;
  EXPECT_EQ(ole::RegisterDragDrop(window, &nothing), ole::DRAGDROP_E_ALREADYREGISTERED);
  const win16::HWND view = document_->note_view->m_hWnd;
  EXPECT_EQ(win16::GetWindowLong(view, win16::GWL_STYLE) & (win16::WS_VSCROLL | win16::WS_HSCROLL), 0);
  win16::RECT client, edit;
  win16::GetClientRect(view, &client);
  win16::GetWindowRect(win16::GetDlgItem(view, 1000), &edit);
  EXPECT_EQ(client.right, 234);
  EXPECT_EQ(client.bottom, 20);
  EXPECT_EQ(edit.right - edit.left, client.right);
  EXPECT_EQ(edit.bottom - edit.top, client.bottom);
  // The text box is the edit box's client rectangle, inside its border.
  EXPECT_EQ(document_->text_rect.right, 232);
  EXPECT_EQ(document_->text_rect.bottom, 18);
  ASSERT_EQ(object_->InPlaceDeactivate(), ole::S_OK);
  EXPECT_FALSE(win16::IsWindow(window));
}

}  // namespace
}  // namespace pagenote
