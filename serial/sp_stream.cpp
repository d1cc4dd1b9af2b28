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
            tport_guard guard(ioLock, true);
            // A closed port's handle is INVALID_HANDLE_VALUE, which is also
            // the current process's pseudo handle: never pass it on.
            if (p && p->portHandle != INVALID_HANDLE_VALUE) {
                DWORD want = static_cast<DWORD>(count);
                // While a write goes on, only what has arrived: a slice that
                // waits for data would hold the lock the write needs next.
                if (writers_.load() > 0) {
                    DWORD errors = 0;
                    COMSTAT status = {};
                    if (!p->calls->clear_comm_error(p->portHandle, &errors, &status))
                        status.cbInQue = 0;
                    want = status.cbInQue < want ? status.cbInQue : want;
                }
                ok = want == 0 || p->calls->read_file(p->portHandle, buffer, want, &n, nullptr);
                if (!ok)
                    code = GetLastError();
            }
        }
        if (ok && n > 0)
            return static_cast<int32_t>(n);
        if (ok) {
            // The 10 ms slice passed without data (or nothing had arrived
            // while a write went on). A critical section is not first come,
            // first served: yield before the next slice, so a writer or a
            // close waiting for the lock is not starved.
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
    writing_scope writing(writers_);
    DWORD readers_had_turn = GetTickCount();
    while (remaining > 0) {
        BOOL ok = FALSE;
        DWORD n = 0;
        DWORD code = ERROR_INVALID_HANDLE;
        {
            tport_guard guard(ioLock);
            if (p && p->portHandle != INVALID_HANDLE_VALUE) {
                ok = p->calls->write_file(p->portHandle, at, static_cast<DWORD>(remaining), &n, nullptr);
                if (!ok)
                    code = GetLastError();
            }
        }
        if (!ok) {
            setOsError(code, "Error writing serial port.");
            return false;
        }
        // The 1 ms write time-out may take only part, or nothing. On a slow
        // line every slice takes a byte or two: a close, a purge or a change
        // of flow control waiting for the lock gets its turn before the next
        // slice. A reader gets one only every reader_turn_ms: the writer
        // waits for the reader to wake and take its turn, and such a wait
        // after every slice would leave the write a fraction of the line.
        at += n;
        remaining -= static_cast<int32_t>(n);
        if (remaining > 0) {
            if (n == 0)
                Sleep(1);
            bool readers = GetTickCount() - readers_had_turn >= reader_turn_ms;
            if (ioLock.yield_to_waiters(readers) && readers)
                readers_had_turn = GetTickCount();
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
