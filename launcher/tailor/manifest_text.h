// Application manifests: the check nuv-tailor makes before it embeds one, and
// the execution level it lists.
#pragma once

#include <string>

// Empty when the bytes are UTF-8 XML text whose root element is assembly;
// else what is wrong.
std::string manifest_fault(const std::string& bytes);

// The level of requestedExecutionLevel ("asInvoker"), or empty.
std::string execution_level(const std::string& bytes);
