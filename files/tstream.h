// The byte streams the library hands to Java. tstream is the abstract
// stream: closed state, last error, guarded read and write, skip, and the
// mark/length defaults. trandom_stream adds an open mode, a position, a
// settable length, mark/reset by position, an operation lock and positioned
// reads. Concrete streams derive from one of the two and supply the raw
// operations; the local and the device file streams do so through
// thandle_random_stream (files/handle_stream.h), which needs only the calls
// on their handle.
//
// Nothing here throws: operations return false, 0 or -1 and leave a terror
// in lastError, which the caller turns into a Java exception.
//
// A new stream overrides closeStream, readBytes, writeBytes, flush, canRead
// and canWrite (a random stream also the position and length operations).
// It records failures with setError, setErrorText or setOsError, never with
// the core's set_error, which takes no lock. A raw read that blocks polls
// waitUntilClosed so a close from another thread ends it. A random stream
// takes operationLock in closeStream, so the device handle never goes while
// a transfer uses it.
#pragma once
#include <cstdint>
#include <windows.h>

#include "core/terror.h"
#include "core/text_view.h"
#include "core/tmonitor.h"
#include "core/tref_object.h"
#include "core/twin32.h"

class tpartial_input_stream;

class tstream : public tref_object, public terrorable {
public:
    tstream() = default;
    ~tstream() override = default;

    // Releases the underlying resource; called only by close, once, after
    // the closed flag is set.
    virtual bool closeStream() = 0;
    // Raw read: > 0 bytes read, -1 at the end of the stream, 0 on failure
    // with lastError set.
    virtual int32_t readBytes(void* buffer, int32_t count) = 0;
    // Raw write of all count bytes.
    virtual bool writeBytes(const void* buffer, int32_t count) = 0;
    virtual bool flush() = 0;
    // False with "Stream is closed." once closed, else with "Cannot read
    // from this Stream." / "Cannot write to this Stream." when the direction
    // is not allowed.
    virtual bool checkAccess(bool forReading);
    virtual int32_t read(void* buffer, int32_t count);
    virtual bool write(const void* buffer, int32_t count);
    virtual bool canRead() = 0;
    virtual bool canWrite() = 0;
    // Bytes skipped, -1 on failure; reads in pieces of at most 10240 bytes.
    virtual int64_t skip(int64_t count);
    virtual bool markSupported() { return false; }
    virtual bool mark(int64_t readLimit) { return false; }
    virtual bool reset() { return false; }
    // -2: no length to report; -1: failure.
    virtual int64_t length() { return -2; }

    // Sets the closed flag (waking every thread waiting on it), then
    // closeStream. A second close does nothing and returns true.
    bool close();
    bool isClosed();
    // For streams whose raw operations poll: 1 once closed, 0 when the time
    // passed first (0 looks once; negative waits without limit), -1 when
    // the waiting thread was interrupted.
    int waitUntilClosed(int64_t timeoutMs) { return stateMonitor.wait_for_flag(timeoutMs); }

    // lastError is replaced and taken under errorLock, so threads failing at
    // once each release only the error they replaced.
    void setError(terror* error);
    void setErrorText(text_view text) { setError(new terror(text)); }
    // The system's text for code, or fallback when it has none.
    void setOsError(DWORD code, text_view fallback);
    // setOsError with GetLastError's code.
    void setLastOsError(text_view fallback) { setOsError(GetLastError(), fallback); }
    // The recorded error with its reference, or null; the stream keeps none.
    terror* takeError();

    // True for the one caller that gives back the reference the Java side
    // holds under the stream's handle; false for every later one.
    bool claimJavaReference() { return InterlockedExchange(&javaReferenceClaimed, 1) == 0; }

    // Its flag is the closed flag.
    tmonitor stateMonitor;

private:
    tcritical_section errorLock;
    volatile LONG javaReferenceClaimed = 0;
};

class trandom_stream : public tstream {
public:
    // Open modes.
    enum { modeRead = 0, modeReadWrite = 1, modeWrite = 2, modeIllegal = 3 };

    trandom_stream() = default;

    // Under operationLock: checkAccess, then the raw operation.
    int32_t read(void* buffer, int32_t count) override;
    bool write(const void* buffer, int32_t count) override;
    bool canRead() override { return mode != modeWrite; }
    bool canWrite() override { return mode != modeRead; }
    // Moves the position, never past the end, under operationLock (as do mark and reset).
    int64_t skip(int64_t count) override;
    bool markSupported() override { return true; }
    bool mark(int64_t readLimit) override;
    // Back to the mark if the position has not passed the mark's limit; a
    // mark serves one reset.
    bool reset() override;

    virtual bool isReadWrite() = 0;
    virtual bool setLength(int64_t length) = 0;
    virtual int64_t getPosition() = 0;
    virtual bool setPosition(int64_t position) = 0;
    // A read-only window of length bytes from start (negative length: to
    // the end); the window holds a reference to this stream.
    virtual tpartial_input_stream* getPartialStream(int64_t start, int64_t length);

    // Seek and read as one step with respect to other users of the stream.
    int32_t readAt(int64_t position, void* buffer, int32_t count);

    // The mode string's code: "r", "rw", "w", else modeIllegal.
    static int32_t modeOf(text_view modeString);

    int64_t markPosition = -1;
    int64_t markLimit = -1;
    int32_t mode = modeIllegal;
    // Serialises reads and writes; reentrant.
    tlock operationLock;
};

// Reads a byte range of a random stream through readAt, so several windows
// over one source may be read in turn.
class tpartial_input_stream : public tstream {
public:
    tpartial_input_stream(trandom_stream* source, int64_t start, int64_t limit);
    ~tpartial_input_stream() override;

    bool closeStream() override { return true; }
    int32_t readBytes(void* buffer, int32_t count) override;
    bool writeBytes(const void*, int32_t) override { return false; }
    bool flush() override { return true; }
    bool canRead() override { return true; }
    bool canWrite() override { return false; }

    // Bytes that may be read; negative: no limit.
    const int64_t limit;
    int64_t consumed = 0;
    const int64_t start;
    trandom_stream* const source;
};
