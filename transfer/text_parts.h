// Small text helpers that the contact and vCard code share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// The parts that are not empty, with `between` between each two.
std::string Joined(const std::vector<std::string>& parts, std::string_view between);

// The lines of a text, at CR LF, LF or CR, empty ones included.
std::vector<std::string> Lines(std::string_view text);

}  // namespace transfer
