#include "platform/ole/compound_file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace ole {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void InitGsf() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

// Reads every child of a storage; false when a stream cannot be read whole.
bool ReadChildren(GsfInfile* storage, ElementNode& node) {
  int count = gsf_infile_num_children(storage);
  for (int i = 0; i < count; ++i) {
    GsfInput* child = gsf_infile_child_by_index(storage, i);
    if (child == nullptr) return false;
    auto element = std::make_shared<ElementNode>();
    const char* name = gsf_infile_name_by_index(storage, i);
    element->name = name ? name : "";
    bool ok = true;
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      element->is_storage = true;
      gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child), element->clsid.bytes.data());
      ok = ReadChildren(GSF_INFILE(child), *element);
    } else {
      gsf_off_t size = gsf_input_size(child);
      element->data.resize(static_cast<size_t>(size));
      if (size > 0 && gsf_input_read(child, static_cast<size_t>(size), element->data.data()) == nullptr) {
        ok = false;
      }
    }
    g_object_unref(child);
    if (!ok) return false;
    node.children.push_back(std::move(element));
  }
  return true;
}

bool WriteChildren(GsfOutfile* storage, const ElementNode& node) {
  for (const auto& child : node.children) {
    GsfOutput* out = gsf_outfile_new_child(storage, child->name.c_str(), child->is_storage);
    if (out == nullptr) return false;
    bool ok = true;
    if (child->is_storage) {
      gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out), child->clsid.bytes.data());
      ok = WriteChildren(GSF_OUTFILE(out), *child);
    } else if (!child->data.empty()) {
      ok = gsf_output_write(out, child->data.size(), child->data.data());
    }
    ok = gsf_output_close(out) && ok;
    g_object_unref(out);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<ElementNode> ElementNode::Find(std::string_view child_name) const {
  for (const auto& child : children) {
    if (SameName(child->name, child_name)) return child;
  }
  return nullptr;
}

void ElementNode::Remove(std::string_view child_name) {
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (SameName((*it)->name, child_name)) {
      children.erase(it);
      return;
    }
  }
}

std::shared_ptr<ElementNode> ElementNode::Clone() const {
  auto copy = std::make_shared<ElementNode>();
  copy->name = name;
  copy->is_storage = is_storage;
  copy->clsid = clsid;
  copy->data = data;
  for (const auto& child : children) copy->children.push_back(child->Clone());
  return copy;
}

bool IsValidElementName(std::string_view name) {
  if (name.empty() || name.size() > 31) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c == '!') return false;
  }
  return true;
}

HRESULT ParseCompoundFile(const std::vector<uint8_t>& bytes, std::shared_ptr<ElementNode>& root) {
  InitGsf();
  GsfInput* input = gsf_input_memory_new(bytes.data(), static_cast<gsf_off_t>(bytes.size()), FALSE);
  if (input == nullptr) return STG_E_FILEALREADYEXISTS;
  GError* error = nullptr;
  GsfInfile* file = gsf_infile_msole_new(input, &error);
  g_object_unref(input);
  if (error != nullptr) g_error_free(error);
  if (file == nullptr) return STG_E_FILEALREADYEXISTS;
  auto node = std::make_shared<ElementNode>();
  node->name = "Root Entry";
  node->is_storage = true;
  gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(file), node->clsid.bytes.data());
  bool ok = ReadChildren(file, *node);
  g_object_unref(file);
  if (!ok) return STG_E_READFAULT;
  root = std::move(node);
  return S_OK;
}

HRESULT WriteCompoundFile(const ElementNode& root, std::vector<uint8_t>& bytes) {
  InitGsf();
  GsfOutput* memory = gsf_output_memory_new();
  GsfOutfile* file = gsf_outfile_msole_new_full(memory, 512, 64);
  if (file == nullptr) {
    g_object_unref(memory);
    return E_OUTOFMEMORY;
  }
  gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(file), root.clsid.bytes.data());
  bool ok = WriteChildren(file, root);
  ok = gsf_output_close(GSF_OUTPUT(file)) && ok;
  g_object_unref(file);
  if (ok) {
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    auto size = static_cast<size_t>(gsf_output_size(memory));
    bytes.assign(data, data + size);
  }
  if (!gsf_output_is_closed(memory)) gsf_output_close(memory);
  g_object_unref(memory);
  return ok ? S_OK : STG_E_WRITEFAULT;
}

}  // namespace ole
