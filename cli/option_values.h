#pragma once
// The values the commands' options take, checked the same way by each.

#include <optional>
#include <string>

namespace velmoran::cli {

// A whole number that is the whole of `text`.
std::optional<int> parseInt(const std::string& text);

// The option `name`'s value as a whole number from `low` to `high`; false,
// with `error` saying so, otherwise.
bool intOption(const std::string& name, const std::string& text, int low, int high, int& value,
               std::string& error);

// --score's value: a number above 0 and at most 100 (decimals allowed);
// false, with `error` saying so, otherwise.
bool scoreOption(const std::string& name, const std::string& text, double& value, std::string& error);

// "640x480" (or "640X480"): two sides as the main window's custom size takes them.
bool parseSides(const std::string& text, double& width, double& height);

}  // namespace velmoran::cli
