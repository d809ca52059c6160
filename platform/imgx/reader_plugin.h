// A reader plug-in as the image library loads it: the library, loaded by
// path through the kernel layer, and its IMDL entry points resolved by name.
#pragma once

#include <string>

#include "platform/win16/types.h"
#include "platform/imgx/imdl.h"

namespace imgx {

// The host path of a reader given by path or by name. A word with a "/" or
// ending in ".so" is a path and stays as it is; a name (IRDPCX, irdpcx) is
// looked for, in lower case with ".so", in the folder IMGX_READERS names,
// then beside the program's own folder (its "../lib", where the build puts
// the readers, and "../lib/velmira", where they are installed). Empty when
// no folder holds it; *tried then lists the places looked at.
std::string FindReader(const std::string& name, std::string* tried = nullptr);

class ReaderPlugin {
 public:
  ReaderPlugin() = default;
  ~ReaderPlugin();
  ReaderPlugin(const ReaderPlugin&) = delete;
  ReaderPlugin& operator=(const ReaderPlugin&) = delete;

  // Loads the plug-in and resolves its entry points. False, with the reason in
  // `error`, when it cannot be loaded or lacks an entry every reader has.
  bool Load(const std::string& path, std::string& error);

  // The text of the reader's last error (IMDLERROR_STRING).
  std::string ErrorText() const;

  win16::HINSTANCE instance() const { return instance_; }

  IMDLSET_EXT_PROC set_ext = nullptr;
  IMDLINIT_IMAGE_PROC init_image = nullptr;
  IMDLCLOSE_IMAGE_PROC close_image = nullptr;
  IMDLOPEN_PROC open = nullptr;
  IMDLCLOSE_KEEP_PROC close_keep = nullptr;
  IMDLREAD_ROWS_PROC read_rows = nullptr;
  IMDLSET_ROW_PROC set_row = nullptr;
  IMDLBUILDDIBHEAD_PROC build_dib_head = nullptr;
  IMDLPRINT_PROC print = nullptr;
  IMDLRENDER_PROC render = nullptr;
  IMDLERROR_STRING_PROC error_string = nullptr;
  IMDLGET_VER_PROC get_ver = nullptr;
  IMDLIMG_NAME_PROC img_name = nullptr;
  IMDLESCAPE_PROC escape = nullptr;
  IMDLVERIFY_IMG_PROC verify_img = nullptr;
  IMDLSET_PAGE_PROC set_page = nullptr;  // readers with pages only
  IMDLGET_PAGE_PROC get_page = nullptr;  // readers with pages only
  WGETC_PROC wgetc = nullptr;            // IRDTIFF only

 private:
  win16::HINSTANCE instance_ = 0;
};

}  // namespace imgx
