// The known name that a given one most likely misspells, for messages that suggest it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

// The candidate `name` is closest to: at most two single-letter edits apart (insert, delete,
// replace; letter case does not count), or the one starts with the other (at least four letters).
// The fewest edits win, the earlier candidate on a tie; nothing when none is close.
std::optional<std::string> closestName(std::string_view name, const std::vector<std::string>& candidates);

}  // namespace kalvex
