// Property lists in their XML form, read and written through libplist.
//
// Reading refuses what the launch-agent files never need and a hostile file could use: any
// document type with an internal subset (so no entity is ever defined or expanded), integers that
// are not plain decimal signed 64-bit numbers, and anything libplist does not parse.
#pragma once

#include <plist/plist.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvex::host {

// Bad property-list text, or a value of the wrong type or range; the message names the key.
class PropertyListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
// An owned node (and everything below it).
using PlistNode = std::unique_ptr<void, PlistFree>;

PlistNode parseXmlPropertyList(std::string_view xml);
std::string toXmlPropertyList(plist_t root);

// Calls `visit` with each key and value of a dictionary node, in document order.
void forEachEntry(plist_t dict, const std::function<void(const std::string& key, plist_t value)>& visit);

// "a string", "an integer", ... for error messages.
std::string plistTypeName(plist_t node);

}  // namespace kalvex::host
