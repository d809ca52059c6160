#include "platform/win16/modules.h"

#include "platform/dos/dos_exec.h"
#include "platform/dos/drives.h"
#include "platform/win16/files.h"
#include "platform/win16/user_internal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace win16 {
namespace {

constexpr HINSTANCE kFirstInstance = 0x0100;

struct Module {
  HINSTANCE instance = 0;
  std::string name;
  const StringResource* strings = nullptr;
  size_t count = 0;
  const Resource* resources = nullptr;
  size_t resource_count = 0;
  const ExportOrdinal* ordinals = nullptr;
  size_t ordinal_count = 0;
  void* library = nullptr;  // dlopen handle; null for a module linked into the program
  int users = 0;
  bool refused = false;
};

// A program WinExec started: the instance it answered and the process.
struct StartedProgram {
  HINSTANCE instance = 0;
  pid_t pid = 0;
};

struct Registry {
  std::recursive_mutex mutex;
  std::vector<Module> modules;
  std::vector<StartedProgram> started;
  HINSTANCE next = kFirstInstance;
  std::vector<HINSTANCE> registered_during_load;
};


Registry& Modules() {
  static Registry* registry = new Registry;
  return *registry;
}

Module* Find(Registry& r, HINSTANCE instance) {
  for (Module& m : r.modules) {
    if (m.instance == instance) return &m;
  }
  return nullptr;
}

void Forget(Registry& r, HINSTANCE instance) {
  for (auto it = r.modules.begin(); it != r.modules.end(); ++it) {
    if (it->instance == instance) {
      r.modules.erase(it);
      return;
    }
  }
}

}  // namespace

HINSTANCE RegisterModule(const char* name, const StringResource* strings, size_t count) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  Module m;
  m.instance = r.next++;
  m.name = name == nullptr ? "" : name;
  m.strings = strings;
  m.count = count;
  r.modules.push_back(m);
  r.registered_during_load.push_back(m.instance);
  return m.instance;
}

HINSTANCE GetModuleHandle(const char* name) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  if (name == nullptr) return r.modules.empty() ? 0 : r.modules.front().instance;
  std::string base = name;
  const size_t cut = base.find_last_of("\\/:");
  if (cut != std::string::npos) base = base.substr(cut + 1);
  const size_t dot = base.find('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  for (const Module& m : r.modules) {
    if (m.refused || m.name.size() != base.size()) continue;
    bool same = true;
    for (size_t i = 0; i < base.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(base[i])) == std::toupper(static_cast<unsigned char>(m.name[i]));
    if (same) return m.instance;
  }
  return 0;
}

void RefuseModule(HINSTANCE instance) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  if (Module* m = Find(r, instance)) m->refused = true;
}

namespace {

// The host file a library's DOS file name ("UNIDRV.DLL") names: a file of
// that name, found without regard to case, in the Windows system directory,
// the Windows directory, the folders of WIN16_LIBPATH (host folders joined by
// ":") and the build's or installation's library folder beside the program
// ("../lib", "../lib/velmira"), in that order.
std::string FindLibraryFile(const std::string& name) {
  std::vector<std::string> folders;
  for (const std::string& dos_dir : {WindowsDirectory() + "\\SYSTEM", WindowsDirectory()}) {
    const std::string host = dos::HostPathOf(dos_dir);
    if (!host.empty()) folders.push_back(host);
  }
  if (const char* list = std::getenv("WIN16_LIBPATH"); list != nullptr) {
    std::string all = list;
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) folders.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    const std::string dir = std::filesystem::path(self).parent_path().string();
    folders.push_back(dir + "/../lib");
    folders.push_back(dir + "/../lib/velmira");
    folders.push_back(dir);
  }
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (::strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0 && entry.is_regular_file(ec))
        return entry.path().string();
    }
  }
  return "";
}

}  // namespace

HINSTANCE LoadLibrary(const char* path) {
  if (path == nullptr) return 2;
  std::string host = path;
  if (host.find('/') == std::string::npos) {
    host = FindLibraryFile(host);
    if (host.empty()) return 2;
    path = host.c_str();
  }
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  // A library may load the libraries it imports from its own entry: each
  // load takes the first module registered since it began, and forgets the
  // ones registered during it when it ends.
  const size_t mark = r.registered_during_load.size();
  void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  HINSTANCE instance = 0;
  if (r.registered_during_load.size() > mark) instance = r.registered_during_load[mark];
  r.registered_during_load.resize(mark);
  if (library == nullptr) return 2;
  for (Module& m : r.modules) {
    if (m.library == library) {
      ::dlclose(library);  // dlopen counted once more; the module counts its users itself
      ++m.users;
      return m.instance;
    }
  }
  Module* m = instance != 0 ? Find(r, instance) : nullptr;
  if (m == nullptr) {
    Module plain;
    plain.instance = r.next++;
    plain.name = path;
    r.modules.push_back(plain);
    m = &r.modules.back();
  }
  if (m->refused) {
    Forget(r, m->instance);
    ::dlclose(library);
    return 20;
  }
  m->library = library;
  m->users = 1;
  return m->instance;
}

UINT WinExec(const char* command_line, UINT show) {
  if (command_line == nullptr) return 2;
  std::string line = command_line;
  size_t a = line.find_first_not_of(" \t");
  if (a == std::string::npos) return 2;
  size_t z = line.find_first_of(" \t", a);
  const std::string program = line.substr(a, z == std::string::npos ? std::string::npos : z - a);
  const std::string tail = z == std::string::npos ? "" : line.substr(z);
  const std::string host = dos::ResolveProgram(program);
  if (host.empty()) return 2;
  std::vector<std::string> args = {host};
  for (const std::string& arg : dos::SplitCommandTail(tail)) args.push_back(arg);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The program runs on its own: a child in between is reaped at once, so
  // the started program never waits as a zombie for this one. The child
  // tells the program's process through a pipe, so GetModuleUsage can
  // answer whether it still runs.
  const std::string show_text = std::to_string(show);
  int told[2];
  if (::pipe2(told, O_CLOEXEC) != 0) return 11;
  const pid_t middle = ::fork();
  if (middle < 0) {
    ::close(told[0]);
    ::close(told[1]);
    return 11;
  }
  if (middle == 0) {
    ::close(told[0]);
    ::setenv("WIN16_CMDSHOW", show_text.c_str(), 1);
    posix_spawnattr_t attributes;
    dos::ChildAttributes(attributes);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, host.c_str(), nullptr, &attributes, argv.data(), environ);
    if (error == 0 && ::write(told[1], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) ::_exit(1);
    ::_exit(error == 0 ? 0 : 1);
  }
  ::close(told[1]);
  pid_t started = 0;
  ssize_t got = 0;
  while ((got = ::read(told[0], &started, sizeof started)) < 0 && errno == EINTR) {
  }
  ::close(told[0]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != static_cast<ssize_t>(sizeof started)) return 11;
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  const HINSTANCE instance = r.next++;
  r.started.push_back({instance, started});
  return instance;
}

UINT GetModuleUsage(HINSTANCE instance) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  for (const StartedProgram& p : r.started) {
    if (p.instance != instance) continue;
    // Not reaped by this process, the program is gone when no process has
    // its id or that process has ended (a zombie's state is Z).
    if (::kill(p.pid, 0) != 0 && errno != EPERM) return 0;
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(p.pid) + "/stat").c_str(), "r");
    if (stat == nullptr) return 0;
    char state = 0;
    const int read = std::fscanf(stat, "%*d (%*[^)]) %c", &state);
    std::fclose(stat);
    return read == 1 && state != 'Z' ? 1 : 0;
  }
  const Module* m = Find(r, instance);
  return m != nullptr ? static_cast<UINT>(std::max(m->users, 1)) : 0;
}

void* GetProcAddress(HINSTANCE instance, const char* name) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  Module* m = Find(r, instance);
  if (m == nullptr || m->library == nullptr || name == nullptr) return nullptr;
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    const auto ordinal = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    const char* exported = nullptr;
    for (size_t i = 0; i < m->ordinal_count; ++i) {
      if (m->ordinals[i].ordinal == ordinal) exported = m->ordinals[i].name;
    }
    if (exported == nullptr) return nullptr;
    name = exported;
  }
  return ::dlsym(m->library, name);
}

void RegisterResources(HINSTANCE instance, const Resource* table, size_t count) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  if (Module* m = Find(r, instance)) {
    m->resources = table;
    m->resource_count = count;
  }
}

const Resource* FindModuleResource(HINSTANCE instance, UINT type, UINT id) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  Module* m = Find(r, instance);
  if (m == nullptr) return nullptr;
  for (size_t i = 0; i < m->resource_count; ++i) {
    if (m->resources[i].type == type && m->resources[i].id == id) return &m->resources[i];
  }
  return nullptr;
}

const Resource* FindModuleResourceNamed(HINSTANCE instance, UINT type, const char* name) {
  if (name == nullptr) return nullptr;
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  Module* m = Find(r, instance);
  if (m == nullptr) return nullptr;
  for (size_t i = 0; i < m->resource_count; ++i) {
    const Resource& res = m->resources[i];
    if (res.type == type && res.name != nullptr && ::strcasecmp(res.name, name) == 0) return &res;
  }
  return nullptr;
}

void RegisterStrings(HINSTANCE instance, const StringResource* strings, size_t count) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  if (Module* m = Find(r, instance)) {
    m->strings = strings;
    m->count = count;
  }
}

void RegisterExportOrdinals(HINSTANCE instance, const ExportOrdinal* table, size_t count) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  if (Module* m = Find(r, instance)) {
    m->ordinals = table;
    m->ordinal_count = count;
  }
}

void FreeLibrary(HINSTANCE instance) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  Module* m = Find(r, instance);
  if (m == nullptr || m->library == nullptr) return;
  if (--m->users > 0) return;
  void* library = m->library;
  // Its window classes go with it; while windows of them exist, the library
  // stays loaded (their procedures would be gone) and a later FreeLibrary
  // tries again.
  if (!UnregisterLibraryClasses(library)) {
    m->users = 1;
    WriteLog("FreeLibrary " + m->name + ": windows of its classes exist; not unloaded");
    return;
  }
  if (auto wep = reinterpret_cast<void (*)(int16_t)>(::dlsym(library, "WEP"))) wep(0);
  Forget(r, instance);
  ::dlclose(library);
}

const char* FindStringResource(HINSTANCE instance, UINT id) {
  Registry& r = Modules();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  Module* m = Find(r, instance);
  if (m == nullptr) return nullptr;
  for (size_t i = 0; i < m->count; ++i) {
    if (m->strings[i].id == id) return m->strings[i].text;
  }
  return nullptr;
}

}  // namespace win16
