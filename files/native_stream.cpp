// nuv.nativeaccess.NativeStream.streamOperation: every call of a Java
// NativeStream on a native stream, by the stream's handle and an operation
// code. Failures become java.io.IOException with the stream's recorded text.
#include <jni.h>

#include <cstdint>

#include "bridge/java_exceptions.h"
#include "bridge/native_frame.h"
#include "bridge/native_handle.h"
#include "core/tbuffer.h"
#include "files/tstream.h"

namespace {

enum stream_op : jint {
    op_close = -1,
    op_skip = 0,
    op_read = 1,
    op_flush = 10,
    op_write = 11,
    op_get_position = 20,
    op_set_position = 21,
    op_length = 22,
    op_set_length = 23,
};

// What a call ends with: the result and, unless ok, what to throw once
// everything the call took is released.
struct op_outcome {
    jlong value = 0;
    enum { ok, stream_error, closed, index, null_array, no_memory } kind = ok;
    terror* error = nullptr;
    jint bad_index = 0;
};

// Ops that fail with an IOException give the value of a failed call when
// the handle names no stream; the others give 0.
op_outcome without_stream(jint op)
{
    op_outcome out;
    switch (op) {
    case op_read:
    case op_flush:
    case op_write:
    case op_set_position:
    case op_set_length:
        out.kind = op_outcome::closed;
        break;
    case op_get_position:
    case op_length:
        out.kind = op_outcome::closed;
        out.value = -1;
        break;
    default:
        break;
    }
    return out;
}

op_outcome failed(tstream* stream, jlong value)
{
    op_outcome out;
    out.value = value;
    out.kind = op_outcome::stream_error;
    out.error = stream->takeError();
    return out;
}

// The range of a read or a write in the array, checked before the stream
// is touched: offset and count in 64 bits against the array's length.
bool range_fits(object_access& access, jbyteArray data, jint offset, jint count, op_outcome& out)
{
    if (count < 0) {
        out.kind = op_outcome::index;
        out.bad_index = count;
        return false;
    }
    if (!data)
        return true;
    jint size = access.get_array_length(data);
    if (offset < 0 || offset > size) {
        out.kind = op_outcome::index;
        out.bad_index = offset;
        return false;
    }
    if (int64_t(offset) + int64_t(count) > int64_t(size)) {
        out.kind = op_outcome::index;
        out.bad_index = size;
        return false;
    }
    return true;
}

op_outcome transfer(object_access& access, jint handle, bool reading, jbyteArray data, jint offset, jint count)
{
    op_outcome out;
    if (!range_fits(access, data, offset, count, out))
        return out;
    if (!reading && !data) {
        out.kind = op_outcome::null_array;
        return out;
    }
    tref_ptr<tstream> stream = native_object_as<tstream>(handle);
    if (!stream)
        return without_stream(reading ? op_read : op_write);
    tbyte_buffer buffer;
    unsigned char* bytes = static_cast<unsigned char*>(buffer.ensure(count > 0 ? uint32_t(count) : 1u));
    if (!bytes) {
        out.kind = op_outcome::no_memory;
        return out;
    }
    if (reading) {
        int32_t n = stream->read(bytes, count);
        if (n == 0)
            return failed(stream.get(), 0);
        if (n > 0 && data)
            access.set_byte_array_region(data, offset, n, reinterpret_cast<const jbyte*>(bytes));
        out.value = n;
        return out;
    }
    if (count > 0)
        access.get_byte_array_region(data, offset, count, reinterpret_cast<jbyte*>(bytes));
    if (exception_pending(access))
        return out;
    if (!stream->write(bytes, count))
        return failed(stream.get(), 0);
    return out;
}

op_outcome run(object_access& access, jint handle, jint op, jbyteArray data, jint offset, jlong value)
{
    if (op == op_read || op == op_write)
        return transfer(access, handle, op == op_read, data, offset, jint(value));
    tref_ptr<tstream> stream = native_object_as<tstream>(handle);
    if (!stream)
        return without_stream(op);
    op_outcome out;
    switch (op) {
    case op_close: {
        bool closed = stream->close();
        op_outcome result = closed ? out : failed(stream.get(), 0);
        // The Java side's reference goes with its first close: the handle
        // then names nothing once no one else holds the stream.
        if (stream->claimJavaReference())
            release(stream.get());
        return result;
    }
    case op_skip:
        out.value = stream->skip(value);
        return out;
    case op_flush:
        if (!stream->checkAccess(false) || !stream->flush())
            return failed(stream.get(), 0);
        return out;
    case op_length: {
        int64_t n = stream->length();
        if (n < 0)
            return failed(stream.get(), n);
        out.value = n;
        return out;
    }
    default:
        break;
    }
    auto* random = dynamic_cast<trandom_stream*>(stream.get());
    switch (op) {
    case op_get_position: {
        int64_t p = random ? random->getPosition() : -1;
        if (p < 0)
            return failed(stream.get(), p);
        out.value = p;
        return out;
    }
    case op_set_position:
        if (!random || !random->setPosition(value))
            return failed(stream.get(), 0);
        return out;
    case op_set_length:
        if (!random || !random->setLength(value))
            return failed(stream.get(), 0);
        return out;
    default:
        return out;
    }
}

} // namespace

extern "C" JNIEXPORT jlong JNICALL Java_nuv_nativeaccess_NativeStream_streamOperation(
    JNIEnv* env, jclass cls, jint stream, jint op, jbyteArray data, jint offset, jlong value)
{
    static_frame frame(env, cls);
    op_outcome out = run(frame, stream, op, data, offset, value);
    switch (out.kind) {
    case op_outcome::ok:
        break;
    case op_outcome::stream_error: {
        terror* error = out.error ? out.error : new terror(text_view());
        throw_terror(frame, "Ljava/io/IOException;", error);
        release(error);
        break;
    }
    case op_outcome::closed:
        throw_io_error(frame, new terror("Stream is closed."), nullptr);
        break;
    case op_outcome::index:
        throw_index_error(frame, out.bad_index);
        break;
    case op_outcome::null_array:
        throw_java_exception(frame, "Ljava/lang/NullPointerException;");
        break;
    case op_outcome::no_memory:
        throw_io_error(frame, new terror("Out of memory."), nullptr);
        break;
    }
    return out.value;
}
