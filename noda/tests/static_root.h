// A hierarchy of its own whose ROOT (tag 0) is a static node of the
// caller's: the tree tests and the schema benchmark build below it and
// free everything with NODA_free_hierarchies.
#pragma once
#include <cstring>

#include "engine/noda_tree.h"

namespace nodatest {

// 0 when the hierarchy is set up and ROOT inserted.
inline int setUpStaticRoot(NODA_Hierarchy& h, NODA_Node& root, NODA_GroupData& rootData) {
  std::memset(&h, 0, sizeof h);
  std::memset(&root, 0, sizeof root);
  std::memset(&rootData, 0, sizeof rootData);
  root.kind = NODA_KIND_GROUP;
  root.name = const_cast<char*>("ROOT");
  root.description = const_cast<char*>(" ");
  root.payload = &rootData;
  root.node_flags = NODA_NODE_STATIC;
  rootData.first_child = rootData.last_child = &root;
  if (NODA_hierarchy_setup(&h) != 0) return 1;
  return NODA_insert_node(&root, &h) == 0 ? 0 : 1;
}

}  // namespace nodatest
