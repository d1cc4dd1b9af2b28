// RegistryProcess.processOp without the Java side: what one call does to the
// process its handle names, and which exception the native is to throw.
#pragma once
#include <cstdint>

#include "bridge/native_handle.h"

enum class process_op_exception { none, interrupted, still_running };

struct process_op_outcome {
    int32_t result = 0;
    process_op_exception exception = process_op_exception::none;
};

// -1 gives back the Java side's reference, 0 destroys, 1 waits without limit,
// 2 asks for the exit code. A handle that names no process (0, another
// kind of object, one whose reference Java gave back) and any other op give 0.
process_op_outcome process_op(native_handle process, int32_t op);
