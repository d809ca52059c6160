// The server's status screen:
//   row 1       header: "[" drive list "]", the product and server number,
//               and the clock area (columns 60 to 78)
//   rows 3-     the line panels, two lines to a row
//   rows 11-24  the message area in its frame; its inside (columns 3 to 78,
//               rows 12 to 23) is where console lines go
//   row 25      the key bar
// Console lines of a pass run on where the last pass left them: the cursor
// of the message area is saved after each drive and put back before the
// next message.
#pragma once

namespace server {

// The whole screen: rows 1 to 24 blue and cleared, the header, the key bar
// and the message area's frame; the message area becomes the window.
void DrawHeader();

// The frame of the line panels (rows 3 to panel rows + 4) and one panel per
// line 1 to FaxLines, line k at column 2 (odd k) or 41 (even k) of row
// (k + 1) / 2 inside it.
void DrawLinePanels();

// One line's number and state at (column, row) of the current window.
void DrawLinePanel(int line, int column, int row);

// The configuration panel over the line panels; polls the keyboard every
// 500 ms until a key comes, reads it, and clears rows 2 to 9.
void ShowConfigPanel();

// Panel rows = FaxLines / 2 rounded up, into the settings.
void SetPanelRows();

// The message area as the window, white on blue, with the cursor where it
// was saved (column 1, row 1 until the first save).
void OpenMessageArea();
// Keeps the cursor of the current window as the message area's cursor.
void SaveMessageCursor();
// The saved cursor back to column 1, row 1.
void ResetMessageCursor();

// The header's clock area (columns 60 to 78 of row 1, black on light grey)
// as the window.
void OpenClockArea();
// Clears the clock area from the cursor and writes DateTimeStamp there.
void WriteClock();

}  // namespace server
