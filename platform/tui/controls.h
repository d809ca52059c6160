// The controls of dialogs and windows: buttons, labels, static texts,
// input lines with their history, check boxes and radio buttons, scroll
// bars, list viewers and list boxes, scrollers.
//
// Data records (SetData/GetData, in the group's order of insertion):
//   TInputLine     maxLen + 1 bytes: a length byte and the text, zero-filled
//   TCluster       2 bytes: the value, 16-bit little-endian (check boxes:
//                  bit n for item n; radio buttons: the chosen item)
//   TListBox       the collection's address (8 bytes) and the focused item
//                  (2 bytes), as one TListBoxRec
//   buttons, labels, static texts, scroll bars, histories: nothing
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/views.h"

namespace tui {

enum : uint8_t { bfNormal = 0x00, bfDefault = 0x01, bfLeftJust = 0x02, bfBroadcast = 0x04, bfGrabFocus = 0x08 };

class TButton : public TView {
 public:
  TButton(const TRect& bounds, std::string_view title, uint16_t command, uint8_t flags);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;
  virtual void Press();

  std::string title;
  uint16_t command;
  uint8_t flags;
  bool amDefault;
};

class TStaticText : public TView {
 public:
  TStaticText(const TRect& bounds, std::string_view text);
  void Draw() override;
  const TPalette* GetPalette() const override;
  // Lines that begin with character 3 are centred; "\n" ends a line, and
  // long lines wrap at a blank.
  std::string text;
};

class TLabel : public TStaticText {
 public:
  TLabel(const TRect& bounds, std::string_view text, TView* link);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;

  TView* link;
  bool light = false;
};

class TInputLine : public TView {
 public:
  TInputLine(const TRect& bounds, int max_length);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  const TPalette* GetPalette() const override;
  size_t DataSize() const override { return static_cast<size_t>(maxLen) + 1; }
  void GetData(uint8_t* record) override;
  void SetData(const uint8_t* record) override;
  void SelectAll(bool enable);
  void SetText(std::string_view text);

  std::string data;  // screen bytes
  int maxLen;
  int curPos = 0;
  int firstPos = 0;
  int selStart = 0;
  int selEnd = 0;
  // Shown instead of every character when not 0 (a password line).
  uint8_t maskChar = 0;

 private:
  void AdjustFirst();
  void DeleteSelection();
  int anchor_ = -1;
};

// The texts remembered for history lists, by history id; the newest last,
// each text once.
void HistoryAdd(uint8_t id, std::string_view text);
const std::vector<std::string>& HistoryList(uint8_t id);
void HistoryClear();

class THistory : public TView {
 public:
  THistory(const TRect& bounds, TInputLine* link, uint8_t history_id);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;
  // Shows the list under the line; a chosen text replaces the line's.
  void Open();

  TInputLine* link;
  uint8_t historyId;
};

class TCluster : public TView {
 public:
  TCluster(const TRect& bounds, std::vector<std::string> strings);
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  const TPalette* GetPalette() const override;
  size_t DataSize() const override { return 2; }
  void GetData(uint8_t* record) override;
  void SetData(const uint8_t* record) override;
  virtual bool Mark(int item) const = 0;
  virtual void Press(int item) = 0;
  virtual void MovedTo(int item) { (void)item; }
  int Column(int item) const;
  int Row(int item) const { return item % std::max(size.y, 1); }

  std::vector<std::string> strings;
  uint16_t value = 0;
  int sel = 0;

 protected:
  void DrawBox(std::string_view icon, uint8_t marker);
  int FindSel(TPoint p) const;
};

class TCheckBoxes : public TCluster {
 public:
  using TCluster::TCluster;
  void Draw() override;
  bool Mark(int item) const override { return (value & (1u << item)) != 0; }
  void Press(int item) override { value ^= static_cast<uint16_t>(1u << item); }
};

class TRadioButtons : public TCluster {
 public:
  using TCluster::TCluster;
  void Draw() override;
  bool Mark(int item) const override { return item == value; }
  void Press(int item) override { value = static_cast<uint16_t>(item); }
  void MovedTo(int item) override { value = static_cast<uint16_t>(item); }
};

class TScrollBar : public TView {
 public:
  explicit TScrollBar(const TRect& bounds);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;
  void SetParams(int value, int min, int max, int page_step, int arrow_step);
  void SetValue(int v) { SetParams(v, minVal, maxVal, pgStep, arStep); }
  void SetRange(int min, int max) { SetParams(value, min, max, pgStep, arStep); }
  bool Vertical() const { return size.x == 1; }

  int value = 0, minVal = 0, maxVal = 0, pgStep = 1, arStep = 1;
};

class TListViewer : public TView {
 public:
  TListViewer(const TRect& bounds, int num_cols, TScrollBar* h_bar, TScrollBar* v_bar);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  const TPalette* GetPalette() const override;
  virtual std::string GetText(int item, int max_len);
  virtual bool IsSelected(int item) { return item == focused; }
  virtual void FocusItem(int item);
  virtual void SelectItem(int item);
  void FocusItemNum(int item);
  void SetRange(int range);

  TScrollBar* hScrollBar;
  TScrollBar* vScrollBar;
  int numCols;
  int topItem = 0;
  int focused = 0;
  int range = 0;
};

struct TListBoxRec {
  TCollection* items = nullptr;
  uint16_t selection = 0;
};

// Shows the texts of a collection of std::string items; the collection
// stays the caller's.
class TListBox : public TListViewer {
 public:
  TListBox(const TRect& bounds, int num_cols, TScrollBar* v_bar);
  std::string GetText(int item, int max_len) override;
  size_t DataSize() const override { return sizeof(void*) + 2; }
  void GetData(uint8_t* record) override;
  void SetData(const uint8_t* record) override;
  virtual void NewList(TCollection* list);
  TCollection* List() const { return items_; }

 protected:
  TCollection* items_ = nullptr;
};

class TScroller : public TView {
 public:
  TScroller(const TRect& bounds, TScrollBar* h_bar, TScrollBar* v_bar);
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;
  void ScrollTo(int x, int y);
  void SetLimit(int x, int y);

  TScrollBar* hScrollBar;
  TScrollBar* vScrollBar;
  TPoint delta;
  TPoint limit;
};

}  // namespace tui
