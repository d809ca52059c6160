#include "popsend/session_copies.h"

#include <algorithm>

#include "popsend/capture_state.h"

namespace popsend {
namespace {

using resident::Regs;

constexpr uint16_t kLoadFunction = 0x4B00;
constexpr uint16_t kTextParagraphs = 0x80;  // 2 KB for the start's console text
constexpr uint16_t kLoadParagraphs = 0x1000;

}  // namespace

SessionCopies::SessionCopies(resident::Machine& machine) : m_(machine) {}

SessionCopies::~SessionCopies() { m_.UnregisterHandler(kSessionLoader); }

void SessionCopies::ServeLoader() {
  m_.RegisterHandler(kSessionLoader, [this](Regs& r) {
    if (r.ax != kLoadFunction || r.bx == 0) {
      r.ax = 1;
      r.carry = true;
      return;
    }
    std::string console;
    const int code = Start(r.bx, console);
    const auto n = static_cast<uint16_t>(std::min<size_t>(console.size(), r.cx));
    for (uint16_t i = 0; i < n; ++i) m_.Poke8(r.es, static_cast<uint16_t>(r.di + i), static_cast<uint8_t>(console[i]));
    r.ax = static_cast<uint16_t>(code);
    r.cx = n;
    r.carry = false;
  });
}

void SessionCopies::Sweep() {
  // A copy that was unloaded (its signature is gone) is served no more.
  for (auto it = copies_.begin(); it != copies_.end();) {
    const uint16_t psp = (*it)->psp();
    if (capture_state::IsCopyAt(m_, static_cast<uint16_t>(psp + 0x10))) {
      ++it;
      continue;
    }
    it = copies_.erase(it);
    m_.StopServingSegments(psp);
  }
}

int SessionCopies::Start(uint16_t psp, std::string& console) {
  Sweep();
  // The program's code runs here from its first instruction: its DOS work
  // is done in this process's files, as its resident handlers' will be.
  m_.ServeSegments(psp, kProgramParagraphs);
  auto copy = std::make_unique<HotSend>(m_, psp);
  std::string text;
  copy->SetEcho([&text](uint8_t ch) {
    if (ch != '\r') text.push_back(static_cast<char>(ch));
  });
  const int code = copy->Start();
  if (code == 0) {
    copy->runtime().SetEcho(nullptr);
    copies_.push_back(std::move(copy));
  } else {
    copy.reset();
    m_.StopServingSegments(psp);
  }
  Sweep();
  console = text.empty() || text.back() == '\n' ? text : text + "\n";
  return code;
}

HotSend* SessionCopies::resident() {
  Sweep();
  return copies_.empty() ? nullptr : copies_.back().get();
}

void SessionCopies::EndSession() {
  if (HotSend* copy = resident()) capture_state::DropUnsent(m_, copy->kernel().data_segment());
}

bool StartThroughSession(resident::Machine& m, const std::string& tail, const std::vector<std::string>& env,
                         int& code, std::string& console) {
  m.FreeBlocksOfEndedProcesses();
  uint16_t text = 0;
  if (m.AllocateForProcess(kTextParagraphs, text) != 0) return false;
  const uint16_t psp = m.LoadProgram("C:\\HOTSEND.EXE", tail, env, kLoadParagraphs);
  if (psp == 0) {
    m.Free(text);
    return false;
  }
  Regs r;
  r.ax = kLoadFunction;
  r.bx = psp;
  r.es = text;
  r.di = 0;
  r.cx = kTextParagraphs * 16;
  const bool reached = m.Call(kSessionLoader, r) && !r.carry;
  if (reached) {
    code = r.ax;
    console.assign(reinterpret_cast<const char*>(m.At(text, 0)), std::min<uint16_t>(r.cx, kTextParagraphs * 16));
  } else {
    // Nobody ran it: DOS takes the program's memory back.
    if (const uint16_t env_segment = m.Peek16(psp, 0x2C)) m.Free(env_segment);
    m.Free(psp);
  }
  m.Free(text);
  return reached;
}

void CleanUpDeadSession(const std::string& image) {
  auto m = resident::Machine::Open(image, false);
  if (!m) return;
  if (const uint16_t code = capture_state::FindCopy(*m)) capture_state::DropUnsent(*m, m->Peek16(code, header::kDataSegment.offset));
}

}  // namespace popsend
