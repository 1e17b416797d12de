#pragma once
// Writes an element list as text, one line per element, children indented below their parent,
// so grammar tests compare input with a readable tree.

#include "markdown/element.h"

#include <string>

namespace vxmd
{

std::string dump_elements(const element *list);
const char *element_key_name(int key);

} // namespace vxmd
