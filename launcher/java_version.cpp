#include "java_version.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads numbers joined by '.' (the last may be joined by '_') from text at
// at; stops before anything else. False when no number starts at at, a
// number is too long or a separator is not followed by a number.
bool read_numbers(const std::string& text, size_t& at, std::vector<unsigned>& numbers)
{
    bool underscore = false;
    for (;;) {
        size_t start = at;
        unsigned value = 0;
        while (at < text.size() && is_digit(text[at])) {
            if (at - start >= 9)
                return false;
            value = value * 10 + unsigned(text[at] - '0');
            ++at;
        }
        if (at == start)
            return false;
        numbers.push_back(value);
        if (at >= text.size() || underscore || (text[at] != '.' && text[at] != '_'))
            return true;
        underscore = text[at] == '_';
        ++at;
    }
}

// "1.N..." is feature release N.
void normalise(std::vector<unsigned>& numbers)
{
    if (numbers.size() >= 2 && numbers[0] == 1)
        numbers.erase(numbers.begin());
}

}  // namespace

bool parse_config_version(const std::string& text, java_version* out)
{
    size_t at = 0;
    std::vector<unsigned> numbers;
    if (!read_numbers(text, at, numbers) || at != text.size())
        return false;
    normalise(numbers);
    *out = {numbers, text};
    return true;
}

java_version runtime_version(const std::string& text)
{
    size_t at = 0;
    std::vector<unsigned> numbers;
    java_version v;
    v.text = text;
    if (!read_numbers(text, at, numbers))
        return v;
    // "17.0.5+8", "21-ea", "1.8.0_292-b10": what follows is no part of the order.
    if (at < text.size() && text[at] != '+' && text[at] != '-')
        return v;
    normalise(numbers);
    v.numbers = numbers;
    return v;
}

java_version key_version(const std::string& name, const std::string& prefix, const std::string& suffix)
{
    java_version none;
    none.text = name;
    if (name.size() < prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return none;
    std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    size_t at = 0;
    std::vector<unsigned> numbers;
    if (!read_numbers(middle, at, numbers) || (at != middle.size() && middle[at] != '+'))
        return none;
    normalise(numbers);
    return {numbers, name.substr(prefix.size(), at)};
}

int compare_versions(const java_version& a, const java_version& b)
{
    size_t n = a.numbers.size() > b.numbers.size() ? a.numbers.size() : b.numbers.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned x = i < a.numbers.size() ? a.numbers[i] : 0;
        unsigned y = i < b.numbers.size() ? b.numbers[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::string range_verdict(const java_version& v, const java_range& range)
{
    if (!range.set())
        return "";
    if (!v.known())
        return std::string("version unknown, and ") +
               (range.min.known() && range.max.known() ? "JavaMinVersion and JavaMaxVersion are"
                : range.min.known()                    ? "JavaMinVersion is"
                                                       : "JavaMaxVersion is") +
               " set";
    if (range.min.known() && compare_versions(v, range.min) < 0)
        return "version " + v.text + " is below JavaMinVersion " + range.min.text;
    if (range.max.known()) {
        // Only as many numbers as the maximum has count: "17" admits 17.0.9.
        java_version head = v;
        head.numbers.resize(range.max.numbers.size(), 0);
        if (compare_versions(head, range.max) > 0)
            return "version " + v.text + " is above JavaMaxVersion " + range.max.text;
    }
    return "";
}

std::string release_java_version(const std::string& release_text)
{
    const std::string key = "JAVA_VERSION=";
    size_t line = 0;
    while (line < release_text.size()) {
        size_t end = release_text.find('\n', line);
        if (end == std::string::npos)
            end = release_text.size();
        std::string text = release_text.substr(line, end - line);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.compare(0, key.size(), key) == 0) {
            std::string value = text.substr(key.size());
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
        line = end + 1;
    }
    return "";
}
