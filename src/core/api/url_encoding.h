// Percent-encoding for the parts of a request URL and for form bodies.
#pragma once

#include <string>
#include <string_view>

namespace kalvex::core {

// A URI component: letters, digits and "-_.!~*'()" kept, everything else %XX (a blank is
// "%20"). Used for path segments and form values.
std::string encodeComponent(std::string_view text);

// One path segment: as encodeComponent, and "." or ".." fully encoded so that dot-segment
// resolution cannot climb out of the operation's path.
std::string encodePathSegment(std::string_view text);

// A URL query component: as encodeComponent but a blank is "+".
std::string encodeQueryComponent(std::string_view text);

// The path with "." and ".." segments resolved (RFC 3986, 5.2.4).
std::string removeDotSegments(std::string_view path);

}  // namespace kalvex::core
