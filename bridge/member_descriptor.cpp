/*
 * Parses the short texts that name Java members into a kind, a name, a JNI signature and type
 * codes. The first ':' or '(' decides the kind, and constructors and methods then share one walk
 * over the parameter list. That walk records the first character of each parameter and skips the
 * rest, so "(I[JLjava/lang/String;)V" gives the codes "I[L", count 3 and result 'V'.
 */
#include "bridge/member_descriptor.h"

#include <cstring>

// Advances over one parameter type. Descriptors are fixed text in the
// program, so only the JNI type codes start a parameter; anything else is
// stepped over one character at a time.
static const char* skip_parameter(const char* p)
{
    switch (*p) {
    case 'L':
        while (*p && *p != ';')
            ++p;
        return *p ? p + 1 : p;
    case '[':
        // All dimensions and the element type form one parameter: "[[I" is skipped whole and
        // leaves a single '[' code.
        while (*p == '[')
            ++p;
        if (*p == 'L') {
            while (*p && *p != ';' && *p != ')')
                ++p;
            return *p == ';' ? p + 1 : p;
        }
        return *p && *p != ')' ? p + 1 : p;
    default:
        return p + 1;
    }
}

type_code parse_parameter_codes(const char* signature, parameter_codes codes, int* count)
{
    const char* p = signature;
    while (*p == '(')
        ++p;
    int n = 0;
    bool too_many = false;
    while (*p && *p != ')') {
        // Stops at 35 codes so that the last element stays free for the terminator; the walk goes
        // on to reach the result type.
        if (n < max_parameters)
            codes[n++] = *p;
        else
            too_many = true;
        p = skip_parameter(p);
    }
    codes[n] = 0;
    if (count)
        *count = too_many ? -1 : n;
    return *p == ')' && p[1] ? p[1] : 'V';
}

member_descriptor parse_member_descriptor(const char* descriptor)
{
    member_descriptor d;
    if (!descriptor)
        return d;
    if (descriptor[0] == '(') {
        const char* close = std::strchr(descriptor, ')');
        // The ')' is left out here because ")V" is appended next: "(I)" becomes "(I" and then
        // "(I)V".
        size_t length = close ? static_cast<size_t>(close - descriptor) : std::strlen(descriptor);
        d.kind = member_kind::constructor;
        d.name = "<init>";
        d.signature.assign(descriptor, length);
        d.signature += ")V";
        d.value_type = parse_parameter_codes(d.signature.c_str(), d.codes, &d.parameter_count);
    } else {
        const char* mark = std::strpbrk(descriptor, ":(");
        if (!mark)
            return d;
        d.name.assign(descriptor, static_cast<size_t>(mark - descriptor));
        if (*mark == ':') {
            const char* type = mark + 1;
            d.kind = member_kind::field;
            if (std::strcmp(type, "$") == 0) {
                d.signature = "Ljava/lang/String;";
            } else if (std::strcmp(type, "#") == 0) {
                d.signature = "Ljava/lang/Object;";
            } else {
                d.signature = type;
            }
            // Only the first character is kept, so "$" and "#" fields both get 'L'.
            d.value_type = d.signature.empty() ? 0 : d.signature[0];
        } else {
            d.kind = member_kind::method;
            d.signature = mark;
            d.value_type = parse_parameter_codes(mark, d.codes, &d.parameter_count);
        }
    }
    // Runs after both branches, since constructors and methods can each report -1.
    if (d.parameter_count < 0) {
        // An argument list could not hold them; such a member is never called.
        d.kind = member_kind::none;
        d.parameter_count = 0;
        d.codes[0] = 0;
    }
    return d;
}

std::string plain_class_name(const char* name)
{
    size_t n = std::strlen(name);
    if (n >= 2 && name[0] == 'L' && name[n - 1] == ';')
        return std::string(name + 1, n - 2);
    return std::string(name, n);
}
