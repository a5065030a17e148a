// Every node of a packet's tree as "schema path = value", sorted: two
// packets describe the same metadata when their lists are equal, whatever
// order their schemas and attributes were written in.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "xmp/XMP.hpp"

inline std::vector<std::string> PropertyList(const std::string& packet) {
  SXMPMeta meta(packet.data(), XMP_StringLen(packet.size()));
  std::vector<std::string> list;
  SXMPIterator iter(meta);
  std::string schema, path, value;
  while (iter.Next(&schema, &path)) {
    if (path.empty()) continue;
    value.clear();
    meta.GetProperty(schema.c_str(), path.c_str(), &value);
    list.push_back(schema + " " + path + " = " + value);
  }
  std::sort(list.begin(), list.end());
  return list;
}
