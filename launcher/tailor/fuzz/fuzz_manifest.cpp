// The manifest check and the execution level it lists, on any bytes.
#include <cstdint>
#include <string>

#include "manifest_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)manifest_fault(bytes);
    (void)execution_level(bytes);
    return 0;
}
