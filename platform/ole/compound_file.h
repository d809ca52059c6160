// The bytes of a compound file and the element tree they hold.
//
// libgsf reads and writes the file format (512-byte sectors, 64-byte small
// blocks, the class id of the root and of every storage); this layer sees
// only the tree: storages with a class id and children, streams with their
// bytes. Names are kept as given; lookups compare them without regard to case
// (ASCII), as the format's directory does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/ole_types.h"

namespace ole {

struct ElementNode {
  std::string name;
  bool is_storage = false;
  CLSID clsid;                        // storages only
  std::vector<uint8_t> data;          // streams only
  std::vector<std::shared_ptr<ElementNode>> children;  // storages only

  // The child named `name` (case ignored), or null.
  std::shared_ptr<ElementNode> Find(std::string_view child_name) const;
  void Remove(std::string_view child_name);
  // A copy of this node and everything below it.
  std::shared_ptr<ElementNode> Clone() const;
};

// Parses the bytes of a compound file into its tree (the root is a storage
// named "Root Entry"). Answers S_OK, or STG_E_FILEALREADYEXISTS for bytes
// that are no compound file, as opening a storage answers for such a file.
HRESULT ParseCompoundFile(const std::vector<uint8_t>& bytes, std::shared_ptr<ElementNode>& root);

// The bytes of a compound file holding the tree below root.
HRESULT WriteCompoundFile(const ElementNode& root, std::vector<uint8_t>& bytes);

// True when the element name can be stored (1 to 31 characters, none of
// '/', '\\', ':', '!').
bool IsValidElementName(std::string_view name);

}  // namespace ole
