#include "platform/tui/objects.h"

#include <algorithm>
#include <cctype>

namespace tui {

void TRect::Intersect(const TRect& r) {
  a.x = std::max(a.x, r.a.x);
  a.y = std::max(a.y, r.a.y);
  b.x = std::min(b.x, r.b.x);
  b.y = std::min(b.y, r.b.y);
}

void TRect::Union(const TRect& r) {
  a.x = std::min(a.x, r.a.x);
  a.y = std::min(a.y, r.a.y);
  b.x = std::max(b.x, r.b.x);
  b.y = std::max(b.y, r.b.y);
}

void TDrawBuffer::MoveChar(int indent, uint8_t ch, uint8_t attr, int count) {
  for (int i = 0; i < count && indent + i < Width(); ++i) {
    if (indent + i < 0) continue;
    uint8_t* cell = &cells_[static_cast<size_t>(indent + i) * 2];
    if (ch != 0) cell[0] = ch;
    if (attr != 0) cell[1] = attr;
  }
}

void TDrawBuffer::MoveCStr(int indent, std::string_view text, uint8_t attr_low, uint8_t attr_high) {
  bool high = false;
  int x = indent;
  for (char c : text) {
    if (c == '~') {
      high = !high;
      continue;
    }
    if (x >= 0 && x < Width()) {
      cells_[static_cast<size_t>(x) * 2] = static_cast<uint8_t>(c);
      cells_[static_cast<size_t>(x) * 2 + 1] = high ? attr_high : attr_low;
    }
    ++x;
  }
}

void TDrawBuffer::MoveStr(int indent, std::string_view text, uint8_t attr) {
  int x = indent;
  for (char c : text) {
    if (x >= 0 && x < Width()) {
      cells_[static_cast<size_t>(x) * 2] = static_cast<uint8_t>(c);
      if (attr != 0) cells_[static_cast<size_t>(x) * 2 + 1] = attr;
    }
    ++x;
  }
}

void TDrawBuffer::PutChar(int indent, uint8_t ch) {
  if (indent >= 0 && indent < Width()) cells_[static_cast<size_t>(indent) * 2] = ch;
}

void TDrawBuffer::PutAttribute(int indent, uint8_t attr) {
  if (indent >= 0 && indent < Width()) cells_[static_cast<size_t>(indent) * 2 + 1] = attr;
}

int CStrLen(std::string_view text) {
  return static_cast<int>(text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), '~')));
}

uint8_t HotKey(std::string_view text) {
  const size_t at = text.find('~');
  if (at == std::string_view::npos || at + 1 >= text.size()) return 0;
  return static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(text[at + 1])));
}

uint8_t GetAltChar(uint16_t key_code) {
  if ((key_code & 0xFF) != 0) return 0;
  const uint8_t scan = static_cast<uint8_t>(key_code >> 8);
  static constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr uint8_t kFirst[] = {0x10, 0x1E, 0x2C};
  for (int row = 0; row < 3; ++row) {
    const int length = static_cast<int>(std::char_traits<char>::length(kRows[row]));
    if (scan >= kFirst[row] && scan < kFirst[row] + length) return static_cast<uint8_t>(kRows[row][scan - kFirst[row]]);
  }
  if (scan >= 0x78 && scan <= 0x80) return static_cast<uint8_t>('1' + scan - 0x78);
  if (scan == 0x81) return '0';
  return 0;
}

TCollection::TCollection(int limit, int delta) : delta_(std::max(delta, 1)) {
  items_.reserve(static_cast<size_t>(std::max(limit, 0)));
}

TCollection::~TCollection() = default;

void* TCollection::At(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

int TCollection::IndexOf(const void* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)] == item) return i;
  return -1;
}

void TCollection::AtInsert(int index, void* item) {
  index = std::clamp(index, 0, Count());
  // Full: grow by half of what is held, and at least by delta, so that a
  // list of n items is built with a number of moves that grows as n does.
  if (items_.size() == items_.capacity())
    items_.reserve(items_.capacity() + std::max(items_.capacity() / 2, static_cast<size_t>(delta_)));
  items_.insert(items_.begin() + index, item);
}

void TCollection::AtRemove(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void TCollection::AtFree(int index) {
  void* item = At(index);
  AtRemove(index);
  if (item != nullptr) FreeItem(item);
}

void TCollection::Remove(void* item) { AtRemove(IndexOf(item)); }

void TCollection::Free(void* item) {
  Remove(item);
  FreeItem(item);
}

void TCollection::FreeAll() {
  std::vector<void*> items;
  items.swap(items_);
  for (void* item : items) FreeItem(item);
}

void TCollection::FreeItem(void*) {}

bool TSortedCollection::Search(const void* key, int& index) const {
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = Compare(KeyOf(At(middle)), key);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        if (!duplicates) low = middle;
      }
    }
  }
  index = low;
  return found;
}

void TSortedCollection::Insert(void* item) {
  int index = 0;
  if (!Search(KeyOf(item), index) || duplicates) {
    // Duplicates go after the equal items already there.
    while (duplicates && index < Count() && Compare(KeyOf(At(index)), KeyOf(item)) == 0) ++index;
    AtInsert(index, item);
  } else {
    FreeItem(item);
  }
}

void TSortedCollection::InsertAll(std::vector<void*> items) {
  auto less = [this](const void* a, const void* b) { return Compare(KeyOf(a), KeyOf(b)) < 0; };
  std::stable_sort(items.begin(), items.end(), less);
  std::vector<void*> merged;
  merged.reserve(items_.size() + items.size());
  size_t held = 0, given = 0;
  while (held < items_.size() || given < items.size()) {
    // Of equal items those held come first, then the new ones in the order given.
    if (given == items.size() || (held < items_.size() && !less(items[given], items_[held]))) {
      merged.push_back(items_[held++]);
      continue;
    }
    void* item = items[given++];
    if (!duplicates && !merged.empty() && Compare(KeyOf(merged.back()), KeyOf(item)) == 0) {
      FreeItem(item);
      continue;
    }
    merged.push_back(item);
  }
  items_.swap(merged);
}

int TSortedCollection::IndexOf(const void* item) const { return TCollection::IndexOf(item); }

int TStringCollection::Compare(const void* key1, const void* key2) const {
  return static_cast<const std::string*>(key1)->compare(*static_cast<const std::string*>(key2));
}

void TStringCollection::FreeItem(void* item) { delete static_cast<std::string*>(item); }

namespace {
bool g_low_memory = false;
}

bool LowMemory() { return g_low_memory; }
void SetLowMemory(bool low) { g_low_memory = low; }

}  // namespace tui
