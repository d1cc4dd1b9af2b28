// The natives of nuv.io.SerialPort. Four name and probe ports; the others
// work on the port named by the object's nativeObject handle. Exceptions
// carry no message: the port's error text is not passed on.
#include <windows.h>
#include <jni.h>

#include <new>

#include "bridge/java_exceptions.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "bridge/native_handle.h"
#include "core/twin32.h"
#include "files/fs_calls.h"
#include "serial/serial_port.h"
#include "serial/sp_stream.h"

namespace {

constexpr int32_t max_port_number = 9;
const char io_exception[] = "Ljava/io/IOException;";

// Whether the device can be opened now: opened without sharing and closed again.
bool probe_port(text_view name)
{
    // A port that is already open, even through this process, fails here and counts as not
    // available.
    thandle device(fs_create_file(name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0));
    return device.valid();
}

tref_ptr<tserial_port> port_of(java_object& frame)
{
    return native_object_as<tserial_port>(read_native_object_field(frame));
}

// The stream of the object's port, or none (no port, or a port closed
// before it had a stream).
tref_ptr<spStream> stream_of(java_object& frame)
{
    tref_ptr<tserial_port> port = port_of(frame);
    // getStream has already counted a reference for the caller; tref_ptr takes that one over and
    // releases it.
    return tref_ptr<spStream>(port ? port->getStream() : nullptr);
}

// A Java array range is checked before the port is touched, so a bad range
// consumes and sends nothing. False with the exception thrown.
bool check_range(java_object& frame, jbyteArray buffer, jint offset, jint length)
{
    if (!buffer) {
        throw_java_exception(frame, "Ljava/lang/NullPointerException;");
        return false;
    }
    jint size = frame.get_array_length(buffer);
    // The sum is made in 64 bits: offset 2147483647 with length 1 gives 2147483648 and is refused,
    // where a jint sum would overflow. An offset equal to the size passes with length 0.
    if (offset < 0 || length < 0 || int64_t(offset) + int64_t(length) > int64_t(size)) {
        // A negative offset is reported first, then a negative length; otherwise the offset, so
        // offset 8 with length 4 on 10 bytes reports 8.
        throw_index_error(frame, offset < 0 ? offset : length < 0 ? length : offset);
        return false;
    }
    return true;
}

// Room for a transfer: on the stack when small.
class transfer_buffer {
public:
    explicit transfer_buffer(jint length)
    {
        bytes_.use_fixed_storage(area_, sizeof area_);
        // The length must have passed check_range: cast to unsigned, -1 would ask for 4294967295
        // bytes.
        ok_ = bytes_.ensure(static_cast<uint32_t>(length)) != nullptr;
    }
    bool ok() const { return ok_; }
    jbyte* data() const { return reinterpret_cast<jbyte*>(bytes_.bytes()); }

private:
    unsigned char area_[4096];
    tbyte_buffer bytes_;
    bool ok_;
};

} // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_nuv_io_SerialPort_getMaxPortNumber(JNIEnv*, jclass)
{
    return max_port_number;
}

JNIEXPORT jstring JNICALL Java_nuv_io_SerialPort_portNumberToName(JNIEnv* env, jclass cls, jint number)
{
    static_frame frame(env, cls);
    tutf_buffer name;
    if (!append_port_name(name, number))
        return nullptr;
    return new_java_string(frame, text_view(name.text(), static_cast<int32_t>(name.length())));
}

JNIEXPORT jboolean JNICALL Java_nuv_io_SerialPort_canOpen(JNIEnv* env, jclass cls, jstring name)
{
    static_frame frame(env, cls);
    if (!name) {
        throw_java_exception(frame, "Ljava/lang/NullPointerException;");
        return JNI_FALSE;
    }
    java_string_text text(frame, name);
    if (text.failed)
        return JNI_FALSE;
    // The answer holds only for this moment: another program may take or free the port before
    // create runs.
    return probe_port(text.view()) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_nuv_io_SerialPort_getAvailablePorts(JNIEnv* env, jclass cls)
{
    static_frame frame(env, cls);
    tutf_buffer ports;
    for (int32_t number = 1; number <= max_port_number; ++number) {
        tutf_buffer name;
        if (!append_port_name(name, number))
            return nullptr;
        text_view view(name.text(), static_cast<int32_t>(name.length()));
        if (!probe_port(view))
            continue;
        // The separator goes in front of each name but the first: COM1: and COM3: give
        // COM1:;COM3:.
        if ((ports.length() > 0 && !ports.append_text(";")) || !ports.append_text(view))
            return nullptr;
    }
    return new_java_string(frame, text_view(ports.text(), static_cast<int32_t>(ports.length())));
}

// Once the name is read, this ends in one of two states: an open port whose handle is in the Java
// object, or handle 0 there and an IOException.
JNIEXPORT void JNICALL Java_nuv_io_SerialPort_create(JNIEnv* env, jobject self, jstring name,
                                                      jint baudRate, jint dataBits, jint parity,
                                                      jint stopBits, jint flowControl, jboolean purge)
{
    instance_frame frame(env, self);
    java_string_text text(frame, name);
    if (text.failed)
        return;
    // Without memory for the port or for its name, opened stays false and the path of a failed
    // open is taken.
    tref_ptr<tserial_port> port(new (std::nothrow) tserial_port);
    serial_settings settings;
    bool opened = false;
    if (port && settings.portName.append_text(text.view())) {
        settings.baudRate = baudRate;
        settings.dataBits = static_cast<uint8_t>(dataBits);
        settings.parity = parity;
        settings.stopBits = stopBits;
        settings.flowControl = flowControl;
        settings.purgeOnOpen = purge != 0;
        opened = port->open(settings);
    }
    native_handle handle = opened ? native_handle_of(port.get()) : 0;
    if (handle == 0) {
        // A full handle table as well: Java could never name the port again.
        if (opened)
            port->closePort();
        port.reset();
        // With 0 in the field later calls find no port: reads return -1 and writes throw
        // IOException.
        write_native_object_field(frame, 0);
        throw_java_exception(frame, io_exception);
        return;
    }
    write_native_object_field(frame, handle);
    // The creator's reference now belongs to the Java object.
    port.detach();
}

JNIEXPORT jboolean JNICALL Java_nuv_io_SerialPort_setFlowControl(JNIEnv* env, jobject self, jint flags)
{
    instance_frame frame(env, self);
    tref_ptr<tserial_port> port = port_of(frame);
    // No port, a closed port and a refusal by the driver all give false, without an exception.
    return port && port->setFlowControl(flags) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_nuv_io_SerialPort_purge(JNIEnv* env, jobject self, jint flags)
{
    instance_frame frame(env, self);
    tref_ptr<tserial_port> port = port_of(frame);
    if (port && !port->purge(flags)) {
        port.reset();
        throw_java_exception(frame, io_exception);
    }
}

JNIEXPORT jint JNICALL Java_nuv_io_SerialPort_readByte(JNIEnv* env, jobject self)
{
    instance_frame frame(env, self);
    tref_ptr<spStream> stream = stream_of(frame);
    if (!stream)
        return -1;
    unsigned char byte = 0;
    int32_t n = stream->read(&byte, 1);
    // The byte is unsigned, so 0xFF returns 255 and cannot be taken for the -1 of the end of the
    // stream.
    if (n > 0)
        return byte;
    if (n < 0)
        return -1;
    // 0 means that the device call failed, for example because the port was closed while the read
    // waited.
    stream.reset();
    throw_java_exception(frame, io_exception);
    return -2;
}

JNIEXPORT jint JNICALL Java_nuv_io_SerialPort_readBytes(JNIEnv* env, jobject self, jbyteArray buffer,
                                                        jint offset, jint length)
{
    instance_frame frame(env, self);
    if (!check_range(frame, buffer, offset, length))
        return -2;
    tref_ptr<spStream> stream = stream_of(frame);
    if (!stream || length <= 0)
        return -1;
    transfer_buffer room(length);
    if (!room.ok()) {
        stream.reset();
        throw_java_exception(frame, "Ljava/lang/OutOfMemoryError;");
        return -2;
    }
    // The wait for data can be long; it fills native memory, so the Java array is touched only
    // once bytes are there.
    int32_t n = stream->read(room.data(), length);
    stream.reset();
    if (n < 0)
        return -1;
    if (n == 0) {
        throw_java_exception(frame, io_exception);
        return -2;
    }
    // Only the n bytes received are copied: offset 5 and n 3 fill elements 5 to 7 and leave the
    // others as they were.
    frame.set_byte_array_region(buffer, offset, n, room.data());
    return n;
}

JNIEXPORT void JNICALL Java_nuv_io_SerialPort_writeByte(JNIEnv* env, jobject self, jint value)
{
    instance_frame frame(env, self);
    tref_ptr<spStream> stream = stream_of(frame);
    // Only the low eight bits are sent: 0x141 goes out as 0x41 and -1 as 0xFF.
    unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    if (!stream || !stream->write(&byte, 1)) {
        stream.reset();
        throw_java_exception(frame, io_exception);
    }
}

JNIEXPORT void JNICALL Java_nuv_io_SerialPort_writeBytes(JNIEnv* env, jobject self, jbyteArray buffer,
                                                         jint offset, jint length)
{
    instance_frame frame(env, self);
    if (!check_range(frame, buffer, offset, length))
        return;
    transfer_buffer room(length);
    if (!room.ok()) {
        throw_java_exception(frame, "Ljava/lang/OutOfMemoryError;");
        return;
    }
    // Copied before the write starts, so changes Java makes to the array during a slow write do
    // not reach the line.
    if (length > 0)
        frame.get_byte_array_region(buffer, offset, length, room.data());
    tref_ptr<spStream> stream = stream_of(frame);
    // Unlike a read, which returns -1, a write without a stream throws, even for a length of 0.
    if (!stream || !stream->write(room.data(), length)) {
        stream.reset();
        throw_java_exception(frame, io_exception);
    }
}

// Closes the device only: the nativeObject field keeps its handle, and later calls still find the
// port. A read waiting in another thread fails at its next slice and throws IOException.
JNIEXPORT void JNICALL Java_nuv_io_SerialPort_nativeClose(JNIEnv* env, jobject self)
{
    instance_frame frame(env, self);
    tref_ptr<tserial_port> port = port_of(frame);
    if (port)
        port->closePort();
}

}
