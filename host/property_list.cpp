/*
 * Reads and writes XML property lists through libplist, screening the text before libplist sees
 * it. Parsing refuses entity definitions, document types with an internal subset and malformed
 * integers by plain text search, then returns libplist's root as an owned node. The writer,
 * dictionary walk and type names wrap libplist and free what it allocates.
 */
#include "host/property_list.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace kalvex::host {
namespace {

// Only the four XML whitespace characters are trimmed; anything else stays part of the number.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// libplist reads "12x" as 12 and saturates numbers past 64 bits; every integer is checked first.
void checkIntegers(std::string_view xml) {
  constexpr std::string_view open = "<integer>", close = "</integer>";
  // The search runs over the raw text and resumes after each opening tag, so each "<integer>"
  // occurrence is checked.
  for (size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at)) {
    at += open.size();
    const size_t end = xml.find(close, at);
    if (end == std::string_view::npos) throw PropertyListError("The property list has an unclosed <integer>.");
    std::string_view digits = trimmed(xml.substr(at, end - at));
    // from_chars takes a leading minus but not a plus, so one plus is dropped first. " +42 " gives
    // 42, while "12x", an empty body and 9223372036854775808 throw; the message quotes at most 40
    // characters.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int64_t value = 0;
    const auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || next != digits.data() + digits.size()) {
      throw PropertyListError("The property list holds an integer that is not a signed 64-bit decimal number: \"" +
                              std::string(digits.substr(0, 40)) + "\".");
    }
  }
}

}  // namespace

PlistNode parseXmlPropertyList(std::string_view xml) {
  // "<!ENTITY" anywhere is refused. A DOCTYPE is refused when a "[" comes before its first ">" or
  // when no ">" follows it.
  if (xml.find("<!ENTITY") != std::string_view::npos) {
    throw PropertyListError("The property list defines entities; they are not accepted.");
  }
  const size_t doctype = xml.find("<!DOCTYPE");
  if (doctype != std::string_view::npos) {
    const size_t end = xml.find('>', doctype);
    if (end == std::string_view::npos || xml.substr(doctype, end - doctype).find('[') != std::string_view::npos) {
      throw PropertyListError("The property list has a document type with an internal subset; it is not accepted.");
    }
  }
  if (xml.find("<plist") == std::string_view::npos) throw PropertyListError("Not an XML property list.");
  checkIntegers(xml);
  plist_t root = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
  // A null root is the only parse failure read here; on success the root's ownership moves into
  // the returned node.
  if (!root) throw PropertyListError("The property list is not well-formed XML.");
  return PlistNode(root);
}

std::string toXmlPropertyList(plist_t root) {
  char* text = nullptr;
  uint32_t length = 0;
  plist_to_xml(root, &text, &length);
  if (!text) throw PropertyListError("The property list could not be written.");
  // The text is copied with its explicit length, then released through libplist's own free
  // function.
  std::string xml(text, length);
  plist_to_xml_free(text);
  return xml;
}

void forEachEntry(plist_t dict, const std::function<void(const std::string&, plist_t)>& visit) {
  plist_dict_iter raw = nullptr;
  plist_dict_new_iter(dict, &raw);
  // The iterator and each key are owned by unique_ptrs, so they are freed at the normal end and
  // also when visit throws.
  const std::unique_ptr<void, decltype(&std::free)> iterator(raw, &std::free);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, raw, &key, &value);
    const std::unique_ptr<char, decltype(&std::free)> owned(key, &std::free);
    // A null value ends the walk; a null key with a value is passed as an empty string.
    if (!value) return;
    visit(key ? key : "", value);
  }
}

std::string plistTypeName(plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: return "a boolean";
    case PLIST_UINT: return "an integer";
    case PLIST_REAL: return "a real number";
    case PLIST_STRING: return "a string";
    case PLIST_ARRAY: return "an array";
    case PLIST_DICT: return "a dictionary";
    case PLIST_DATE: return "a date";
    case PLIST_DATA: return "data";
    case PLIST_UID: return "a UID";
    default: return "nothing";
  }
}

}  // namespace kalvex::host
