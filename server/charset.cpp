#include "server/charset.h"

#include <utility>

namespace server {
namespace {

constexpr std::pair<uint8_t, uint8_t> kLetters[] = {
    {0xC1, 0xA4},  // Á
    {0xC4, 0x8E},  // Ä
    {0xC5, 0x8F},  // Å
    {0xC6, 0x92},  // Æ
    {0xC9, 0x90},  // É
    {0xCD, 0xA5},  // Í
    {0xD0, 0x8B},  // Ð
    {0xD3, 0xA6},  // Ó
    {0xD6, 0x99},  // Ö
    {0xD8, 0x9D},  // Ø
    {0xDA, 0xA7},  // Ú
    {0xDC, 0x9A},  // Ü
    {0xDD, 0x97},  // Ý
    {0xDE, 0x8D},  // Þ
    {0xE1, 0xA0},  // á
    {0xE4, 0x84},  // ä
    {0xE5, 0x86},  // å
    {0xE6, 0x91},  // æ
    {0xE9, 0x82},  // é
    {0xED, 0xA1},  // í
    {0xF0, 0x8C},  // ð
    {0xF3, 0xA2},  // ó
    {0xF6, 0x94},  // ö
    {0xF8, 0x9B},  // ø
    {0xFA, 0xA3},  // ú
    {0xFC, 0x81},  // ü
    {0xFD, 0x98},  // ý
    {0xFE, 0x95},  // þ
};

constexpr std::array<uint8_t, 256> MakeDosTable() {
  std::array<uint8_t, 256> table{};
  for (const auto& [iso, dos] : kLetters) table[iso] = dos;
  return table;
}

// The reverse, as ToIsoChar defines it (smallest ISO code first).
constexpr std::array<uint8_t, 256> MakeIsoTable() {
  std::array<uint8_t, 256> dos = MakeDosTable();
  std::array<uint8_t, 256> iso{};
  for (int c = 0; c < 256; ++c) iso[c] = static_cast<uint8_t>(c);
  for (int i = 255; i >= 0; --i)
    if (dos[i] != 0) iso[dos[i]] = static_cast<uint8_t>(i);
  return iso;
}

constexpr std::array<uint8_t, 256> kDosTable = MakeDosTable();
constexpr std::array<uint8_t, 256> kIsoTable = MakeIsoTable();

}  // namespace

const std::array<uint8_t, 256>& DosTable() { return kDosTable; }

std::string ToDosText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == 0 || out.size() == 255) break;
    uint8_t c = static_cast<uint8_t>(ch);
    out.push_back(static_cast<char>(kDosTable[c] != 0 ? kDosTable[c] : c));
  }
  return out;
}

uint8_t ToIsoChar(uint8_t ch) { return kIsoTable[ch]; }

char ToIsoChar(char ch) { return static_cast<char>(kIsoTable[static_cast<uint8_t>(ch)]); }

void ToIsoText(std::string& text) {
  for (char& ch : text) ch = ToIsoChar(ch);
}

}  // namespace server
