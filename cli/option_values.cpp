#include "cli/option_values.h"

#include <QString>

#include <charconv>

#include "platform/new_picture.h"

namespace velmoran::cli {

std::optional<int> parseInt(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool intOption(const std::string& name, const std::string& text, int low, int high, int& value,
               std::string& error) {
    const auto parsed = parseInt(text);
    if (!parsed || *parsed < low || *parsed > high) {
        error = name + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                ", not '" + text + "'";
        return false;
    }
    value = *parsed;
    return true;
}

bool scoreOption(const std::string& name, const std::string& text, double& value, std::string& error) {
    double parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || !(parsed > 0 && parsed <= 100)) {
        error = name + " must be a score above 0 and at most 100, not '" + text + "'";
        return false;
    }
    value = parsed;
    return true;
}

bool parseSides(const std::string& text, double& width, double& height) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return checkCustomSide(QString::fromStdString(text.substr(0, x)), &width) == CustomSizeCheck::Ok &&
           checkCustomSide(QString::fromStdString(text.substr(x + 1)), &height) == CustomSizeCheck::Ok;
}

}  // namespace velmoran::cli
