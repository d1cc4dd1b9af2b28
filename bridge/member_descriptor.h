// The text that names one field, method or constructor of a Java class:
// "name:type" (a field; type "$" is a String, "#" an Object),
// "name(parameters)result" (a method) or "(parameters)" (a constructor).
#ifndef NUV_BRIDGE_MEMBER_DESCRIPTOR_H
#define NUV_BRIDGE_MEMBER_DESCRIPTOR_H

#include <string>

#include "bridge/object_access.h"

// Parameter codes: one type code per parameter, NUL-terminated.
constexpr int max_parameters = 35;
typedef char parameter_codes[max_parameters + 1];

enum class member_kind { none, field, method, constructor };

struct member_descriptor {
    member_kind kind = member_kind::none;
    std::string name;       // "<init>" for a constructor
    std::string signature;  // JNI field type or method signature, as looked up
    type_code value_type = 'V';  // the field's type, or the method's result
    parameter_codes codes = {};
    int parameter_count = 0;
};

// Splits a signature "(parameters)result" into one code per parameter and
// returns the result's code ('V' when the text has none). Returns -1 in
// place of the count when there are more than max_parameters.
type_code parse_parameter_codes(const char* signature, parameter_codes codes, int* count);

// What a descriptor names. Kind none: nothing to look up (no colon or
// parenthesis, or more parameters than an argument list holds).
member_descriptor parse_member_descriptor(const char* descriptor);

// The name FindClass takes for a class named in either form: the descriptor
// form "Ljava/io/IOException;" loses its envelope, the plain form
// "java/io/IOException" and array names "[I" stay as they are.
std::string plain_class_name(const char* name);

#endif
