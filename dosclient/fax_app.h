// The client program DOSDESK: start-up, the environment, the application
// with its menu bar, status line and commands, the login, and the windows
// opened by number.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/tui/dialogs.h"

namespace dosclient {

enum : uint16_t {
  cmSendFax = 100, cmEventQueue = 102, cmPublicBook = 103, cmPrivateBook = 104,
  cmDefaultBook = 105, cmCabinet = 106, cmSetup = 107, cmChangeDir = 1001, cmAbout = 1002,
};

// The commands of a run without a valid login or address books.
inline const std::vector<uint16_t> kUserCommands = {100, 102, 103, 104, 105, 106, 107};

// Reads USERID, PRNP and VELMIRA into the client's state; false (with the
// console lines that say why) when they cannot be used or the record
// manager does not answer.
bool ReadClientEnvironment();

// The program: console phase, then the application until Alt+X; every path
// ends with 0.
int ClientMain();

class TFaxApp : public tui::TApplication {
 public:
  // OpenDesk: builds the screen and signs the user in.
  TFaxApp();
  void HandleEvent(tui::TEvent& event) override;
  void Idle() override;
  tui::TMenuBar* InitMenuBar(tui::TRect bounds) override;
  tui::TStatusLine* InitStatusLine(tui::TRect bounds) override;

  tui::TClockView* clock = nullptr;
};

// The window kinds: "FaxOut", "Cabinet", "Phone1", "Phone2". A window of a
// kind answers the kind's broadcast (1027, 1083, 1029) with itself; the
// window code registers how to make one. A kind without a maker shows a
// message box.
using WindowMaker = std::function<tui::TWindow*()>;
void RegisterWindowMaker(std::string_view key, WindowMaker maker);
uint16_t AnswerCommand(std::string_view key);
void OpenWindowByNumber(std::string_view key);

// A window that answers the broadcast of its kind.
class TAnsweringWindow : public tui::TWindow {
 public:
  TAnsweringWindow(const tui::TRect& bounds, std::string_view title, int number, uint16_t answer);
  void HandleEvent(tui::TEvent& event) override;

 private:
  uint16_t answer_;
};

void ChangeDirectory(tui::TProgram& application);
void ShowAbout();

}  // namespace dosclient
