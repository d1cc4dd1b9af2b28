#include "serial/sp_stream.h"

#include "serial/serial_port.h"

spStream::spStream(tserial_port* port) : ioLock(port->ioLock) {}

spStream::~spStream()
{
    unregister_link(&portLink);
}

tserial_port* spStream::port() const
{
    return static_cast<tserial_port*>(portLink.held);
}

bool spStream::closeStream()
{
    tref_object* held = portLink.held;
    if (add_ref_if_alive(held)) {
        static_cast<tserial_port*>(held)->closePort();
        release(held);
    }
    return true;
}

int32_t spStream::readBytes(void* buffer, int32_t count)
{
    if (count <= 0)
        return -1;
    tserial_port* p = port();
    for (;;) {
        BOOL ok = FALSE;
        DWORD n = 0;
        DWORD code = ERROR_INVALID_HANDLE;
        {
            tport_guard guard(ioLock);
            // A closed port's handle is INVALID_HANDLE_VALUE, which is also
            // the current process's pseudo handle: never pass it on.
            if (p && p->portHandle != INVALID_HANDLE_VALUE) {
                ok = ReadFile(p->portHandle, buffer, static_cast<DWORD>(count), &n, nullptr);
                if (!ok)
                    code = GetLastError();
            }
        }
        if (ok && n > 0)
            return static_cast<int32_t>(n);
        if (ok) {
            // The 10 ms slice passed without data. A critical section is not
            // first come, first served: yield before the next slice, so a
            // writer or a close waiting for the lock is not starved.
            Sleep(1);
            continue;
        }
        if (code == ERROR_BROKEN_PIPE)
            return -1;
        setOsError(code, "Error reading serial port.");
        return 0;
    }
}

bool spStream::writeBytes(const void* buffer, int32_t count)
{
    const char* at = static_cast<const char*>(buffer);
    int32_t remaining = count;
    tserial_port* p = port();
    while (remaining > 0) {
        BOOL ok = FALSE;
        DWORD n = 0;
        DWORD code = ERROR_INVALID_HANDLE;
        {
            tport_guard guard(ioLock);
            if (p && p->portHandle != INVALID_HANDLE_VALUE) {
                ok = WriteFile(p->portHandle, at, static_cast<DWORD>(remaining), &n, nullptr);
                if (!ok)
                    code = GetLastError();
            }
        }
        if (!ok) {
            setOsError(code, "Error writing serial port.");
            return false;
        }
        // The 1 ms write time-out may take only part, or nothing. On a slow
        // line every slice takes a byte or two: a close, a purge or a reader
        // waiting for the lock gets its turn before the next slice.
        at += n;
        remaining -= static_cast<int32_t>(n);
        if (remaining > 0) {
            if (n == 0)
                Sleep(1);
            ioLock.yield_to_waiters();
        }
    }
    return true;
}

bool spStream::flush()
{
    tserial_port* p = port();
    DWORD code = ERROR_INVALID_HANDLE;
    {
        tport_guard guard(ioLock);
        if (p && p->portHandle != INVALID_HANDLE_VALUE) {
            if (FlushFileBuffers(p->portHandle))
                return true;
            code = GetLastError();
        }
    }
    setOsError(code, "Error flushing serial port.");
    return false;
}
