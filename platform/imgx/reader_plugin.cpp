#include "platform/imgx/reader_plugin.h"

#include "platform/win16/modules.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace imgx {

std::string FindReader(const std::string& name, std::string* tried) {
  if (name.find('/') != std::string::npos || name.ends_with(".so")) return name;
  std::string file;
  for (char c : name) file += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  file += ".so";
  std::vector<std::filesystem::path> folders;
  if (const char* setting = std::getenv("IMGX_READERS"); setting != nullptr && *setting) folders.emplace_back(setting);
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    folders.push_back(self.parent_path().parent_path() / "lib");
    folders.push_back(self.parent_path().parent_path() / "lib" / "velmira");
  }
  std::string looked;
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path candidate = (folder / file).lexically_normal();
    if (access(candidate.c_str(), R_OK) == 0) return candidate.string();
    looked += (looked.empty() ? "" : ", ") + candidate.string();
  }
  if (tried != nullptr) *tried = looked;
  return {};
}

ReaderPlugin::~ReaderPlugin() {
  if (instance_ >= 32) win16::FreeLibrary(instance_);
}

bool ReaderPlugin::Load(const std::string& path, std::string& error) {
  const win16::HINSTANCE instance = win16::LoadLibrary(path.c_str());
  if (instance < 32) {
    error = instance == 20 ? "the reader refused to load" : "cannot load the reader";
    return false;
  }
  instance_ = instance;
  bool complete = true;
  auto resolve = [&](auto& entry, const char* name, bool required) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(win16::GetProcAddress(instance, name));
    if (entry == nullptr && required) {
      if (complete) error = std::string("the reader has no entry ") + name;
      complete = false;
    }
  };
  resolve(set_ext, "IMDLSET_EXT", true);
  resolve(init_image, "IMDLINIT_IMAGE", true);
  resolve(close_image, "IMDLCLOSE_IMAGE", true);
  resolve(open, "IMDLOPEN", true);
  resolve(close_keep, "IMDLCLOSE_KEEP", true);
  resolve(read_rows, "IMDLREAD_ROWS", true);
  resolve(set_row, "IMDLSET_ROW", true);
  resolve(build_dib_head, "IMDLBUILDDIBHEAD", true);
  resolve(print, "IMDLPRINT", true);
  resolve(render, "IMDLRENDER", true);
  resolve(error_string, "IMDLERROR_STRING", true);
  resolve(get_ver, "IMDLGET_VER", true);
  resolve(img_name, "IMDLIMG_NAME", true);
  resolve(escape, "IMDLESCAPE", true);
  resolve(verify_img, "IMDLVERIFY_IMG", true);
  resolve(set_page, "IMDLSET_PAGE", false);
  resolve(get_page, "IMDLGET_PAGE", false);
  resolve(wgetc, "WGETC", false);
  return complete;
}

std::string ReaderPlugin::ErrorText() const {
  if (error_string == nullptr) return "";
  char text[256] = {};
  error_string(text, sizeof text);
  return text;
}

}  // namespace imgx
