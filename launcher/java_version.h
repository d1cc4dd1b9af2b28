// Java versions as runtimes and installers write them ("1.8.0_292", "17",
// "17.0.5+8", "21.0.1") and as a copy's CONFIG bounds them. Pure.
#pragma once

#include <string>
#include <vector>

// The numbers of a version, the feature release first: "1.8.0_292" is
// {8, 0, 292}, the same as "8.0.292"; "17" is {17}. Empty: unknown.
struct java_version {
    std::vector<unsigned> numbers;
    std::string text;  // as written

    bool known() const { return !numbers.empty(); }
};

// A version as a CONFIG value gives it: numbers joined by '.', the last of
// them may be joined by '_' ("1.8.0_292"). False for anything else.
bool parse_config_version(const std::string& text, java_version* out);

// A runtime's version text: the leading part parse_config_version reads,
// what follows "+" or "-" (a build, "ea") left out; unknown when it does
// not start with a number.
java_version runtime_version(const std::string& text);

// The version of a registry subkey name: name must be prefix, a version as
// parse_config_version reads it (optionally followed by "+" and a build)
// and suffix; unknown otherwise. Prefix and suffix are matched exactly.
java_version key_version(const std::string& name, const std::string& prefix, const std::string& suffix);

// <0, 0, >0 as a is below, the same as or above b; missing numbers are 0.
int compare_versions(const java_version& a, const java_version& b);

// The range of a copy's JavaMinVersion and JavaMaxVersion; an unset bound
// is unknown. A maximum admits every version that begins with it.
struct java_range {
    java_version min, max;

    bool set() const { return min.known() || max.known(); }
};

// Empty when v qualifies, else why not ("version 11.0.2 is below
// JavaMinVersion 17", "version unknown, and JavaMinVersion is set").
std::string range_verdict(const java_version& v, const java_range& range);

// The value of JAVA_VERSION in the text of a runtime's release file
// (JAVA_VERSION="21.0.1"), without its quotes; empty when it has none.
std::string release_java_version(const std::string& release_text);
