/*
 * Answers registration calls from a text file that is parsed into a tree of nodes for each lookup
 * or change. An open key is only a number that stands for a path, kept in one table under a mutex;
 * no node outlives the call that parsed it. Resolve joins a handle's path with the subkey, then
 * Walk finds the node in a tree from Read, or Change parses, edits and writes back the text in one
 * step. A handle can therefore outlast its key, and lookups through it then answer ERROR_BADKEY.
 */
#include "platform/win16/registry.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win16/profile_file.h"

namespace win16 {
namespace {

constexpr char kRootName[] = "HKEY_CLASSES_ROOT";
constexpr char kHeader[] = "REGEDIT";

struct Node {
  std::string name;
  std::string value;
  std::vector<std::unique_ptr<Node>> children;

  // Compares without regard to case, byte by byte. The casts matter: tolower is undefined for a
  // negative char.
  Node* Child(const std::string& wanted) const {
    for (const auto& c : children) {
      if (c->name.size() != wanted.size()) continue;
      bool same = true;
      for (size_t i = 0; i < wanted.size() && same; ++i) {
        same = std::tolower(static_cast<unsigned char>(c->name[i])) ==
               std::tolower(static_cast<unsigned char>(wanted[i]));
      }
      if (same) return c.get();
    }
    return nullptr;
  }
  Node* Make(const std::string& wanted) {
    if (Node* n = Child(wanted)) return n;
    children.push_back(std::make_unique<Node>());
    children.back()->name = wanted;
    return children.back().get();
  }
};

using Path = std::vector<std::string>;

// The components of a key path; false for a name no key can have.
bool Split(const char* text, Path& out) {
  if (text == nullptr) return true;
  std::string part;
  for (const char* p = text;; ++p) {
    if (*p == '\\' || *p == '\0') {
      if (!part.empty()) out.push_back(part);
      part.clear();
      if (*p == '\0') break;
      continue;
    }
    if (*p == '\r' || *p == '\n') return false;
    part += *p;
  }
  for (const std::string& name : out) {
    if (name.find(" = ") != std::string::npos) return false;
  }
  return true;
}

std::string HostFile() { return SettingsHostPath("REG.DAT"); }

// Reads the database into a tree; false with the error when it cannot.
LONG Load(const std::string& text, Node& root) {
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      first = false;
      if (line != kHeader) return ERROR_BADDB;
      continue;
    }
    if (line.empty()) continue;
    std::string key = line, value;
    // The first " = " divides the line. No key name can contain one, so a value may:
    // "HKEY_CLASSES_ROOT\A = x = y" gives key A the value "x = y".
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos) {
      key = line.substr(0, eq);
      value = line.substr(eq + 3);
    }
    Path path;
    Split(key.c_str(), path);
    if (path.empty() || path[0] != kRootName) return ERROR_BADDB;
    Node* n = &root;
    // Make also creates parents that have no line of their own. When a key appears twice, the
    // later line's value stands.
    for (size_t i = 1; i < path.size(); ++i) n = n->Make(path[i]);
    n->value = value;
  }
  return ERROR_SUCCESS;
}

// Writes each parent before its children and keeps their order, so Load rebuilds the same order
// and RegEnumKey's indexes hold across a rewrite. The root gets no line of its own.
void Store(const Node& node, const std::string& prefix, std::string& out) {
  for (const auto& c : node.children) {
    const std::string name = prefix + "\\" + c->name;
    out += name;
    if (!c->value.empty()) out += " = " + c->value;
    out += "\r\n";
    Store(*c, name, out);
  }
}

// An empty path gives the root. With `make` the result is never null; without it, the first
// missing component ends the walk with null.
Node* Walk(Node& root, const Path& path, bool make) {
  Node* n = &root;
  for (const std::string& part : path) {
    Node* next = make ? n->Make(part) : n->Child(part);
    if (next == nullptr) return nullptr;
    n = next;
  }
  return n;
}

struct Handles {
  std::mutex mutex;
  std::map<HKEY, Path> open;
  // Starts well above HKEY_CLASSES_ROOT, which is 1 and is never in the table.
  HKEY next = 0x100;
};

Handles& Keys() {
  // Never destroyed, so the table is still there for calls made while the program's statics are
  // being torn down.
  static Handles* h = new Handles;
  return *h;
}

// The full path of an open key and a subkey below it.
LONG Resolve(HKEY key, const char* subkey, Path& path) {
  if (key == HKEY_CLASSES_ROOT) {
    path.clear();
  } else {
    Handles& h = Keys();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.open.find(key);
    if (it == h.open.end()) return ERROR_BADKEY;
    // The copy lets the lock go before Split appends to the path. A handle for CLSID\X with the
    // subkey "LocalServer" gives CLSID, X, LocalServer.
    path = it->second;
  }
  return Split(subkey, path) ? ERROR_SUCCESS : ERROR_BADKEY;
}

LONG Read(Node& root) {
  const std::string file = HostFile();
  if (file.empty()) return ERROR_CANTOPEN;
  std::optional<std::string> text = ReadWholeFile(file);
  if (!text) return ERROR_CANTREAD;
  return Load(*text, root);
}

// Changes the database under the writers' lock; `change` answers an error
// code, and only ERROR_SUCCESS writes the file.
LONG Change(const std::function<LONG(Node&)>& change) {
  const std::string file = HostFile();
  if (file.empty()) return ERROR_CANTOPEN;
  LONG result = ERROR_SUCCESS;
  const bool written = ChangeWholeFile(file, [&](std::string& text) {
    Node root;
    // Parsed here, from the text handed to the callback, so that the edit applies to the current
    // contents and not to an earlier read.
    result = Load(text, root);
    if (result == ERROR_SUCCESS) result = change(root);
    if (result != ERROR_SUCCESS) return false;
    text = std::string(kHeader) + "\r\n";
    Store(root, kRootName, text);
    return true;
  });
  // With no error from Load or `change`, a false answer can only mean that the file itself was not
  // changed.
  if (!written && result == ERROR_SUCCESS) return ERROR_CANTWRITE;
  return result;
}

HKEY Hand(const Path& path) {
  Handles& h = Keys();
  std::lock_guard<std::mutex> lock(h.mutex);
  const HKEY key = h.next++;
  h.open[key] = path;
  return key;
}

}  // namespace

LONG RegOpenKey(HKEY key, const char* subkey, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  Path path;
  if (LONG e = Resolve(key, subkey, path)) return e;
  Node root;
  if (LONG e = Read(root)) return e;
  if (Walk(root, path, false) == nullptr) return ERROR_BADKEY;
  *result = Hand(path);
  return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, const char* subkey, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  Path path;
  if (LONG e = Resolve(key, subkey, path)) return e;
  Node probe;
  if (LONG e = Read(probe)) return e;
  // An existing key is opened without rewriting the file. If another program makes the key between
  // this look and Change, Make simply finds it.
  if (Walk(probe, path, false) == nullptr) {
    if (LONG e = Change([&](Node& root) {
          Walk(root, path, true);
          return ERROR_SUCCESS;
        })) {
      return e;
    }
  }
  *result = Hand(path);
  return ERROR_SUCCESS;
}

// The root is not in the table, so closing it succeeds and changes nothing.
LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  Handles& h = Keys();
  std::lock_guard<std::mutex> lock(h.mutex);
  return h.open.erase(key) != 0 ? ERROR_SUCCESS : ERROR_BADKEY;
}

// With a null or empty subkey this deletes the key that the handle itself names. Open handles to
// the deleted keys stay in the table until closed.
LONG RegDeleteKey(HKEY key, const char* subkey) {
  Path path;
  if (LONG e = Resolve(key, subkey, path)) return e;
  if (path.empty()) return ERROR_ACCESS_DENIED;
  return Change([&](Node& root) {
    const std::string last = path.back();
    Path parent_path(path.begin(), path.end() - 1);
    Node* parent = Walk(root, parent_path, false);
    Node* victim = parent != nullptr ? parent->Child(last) : nullptr;
    if (victim == nullptr) return ERROR_BADKEY;
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
      if (it->get() == victim) {
        // Erasing the owning pointer frees the whole subtree. It also invalidates `it`, so the
        // loop must stop here.
        parent->children.erase(it);
        break;
      }
    }
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValue(HKEY key, const char* subkey, char* value, LONG* size) {
  if (size == nullptr) return ERROR_INVALID_PARAMETER;
  Path path;
  if (LONG e = Resolve(key, subkey, path)) return e;
  Node root;
  if (LONG e = Read(root)) return e;
  const Node* n = Walk(root, path, false);
  if (n == nullptr) return ERROR_BADKEY;
  // Taken before *size is overwritten with the full size. For the value "EDIT.EXE" and room for 5,
  // *size becomes 9 and "EDIT" with its 0 is copied; the call still succeeds, so a caller sees the
  // cut only by comparing sizes.
  const LONG room = *size;
  *size = static_cast<LONG>(n->value.size() + 1);
  if (value != nullptr && room > 0) {
    const size_t copied = std::min(n->value.size(), static_cast<size_t>(room - 1));
    std::memcpy(value, n->value.data(), copied);
    value[copied] = '\0';
  }
  return ERROR_SUCCESS;
}

LONG RegSetValue(HKEY key, const char* subkey, DWORD type, const char* value, DWORD /*size*/) {
  // A line break in the value would split its line in the file. The size argument is ignored, and
  // the value is read up to its 0.
  if (type != REG_SZ || value == nullptr || std::strpbrk(value, "\r\n") != nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  Path path;
  if (LONG e = Resolve(key, subkey, path)) return e;
  if (path.empty()) return ERROR_INVALID_PARAMETER;  // the root holds no value
  return Change([&](Node& root) {
    Walk(root, path, true)->value = value;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD size) {
  if (name == nullptr || size == 0) return ERROR_INVALID_PARAMETER;
  Path path;
  if (LONG e = Resolve(key, nullptr, path)) return e;
  Node root;
  if (LONG e = Read(root)) return e;
  const Node* n = Walk(root, path, false);
  if (n == nullptr) return ERROR_BADKEY;
  // The index counts in the file as it is now. After the subkey at 0 is deleted, the former 1
  // answers to 0, so a caller that deletes while counting upwards skips keys.
  if (index >= n->children.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& child = n->children[index]->name;
  const size_t copied = std::min(child.size(), static_cast<size_t>(size - 1));
  std::memcpy(name, child.data(), copied);
  name[copied] = '\0';
  return ERROR_SUCCESS;
}

}  // namespace win16
