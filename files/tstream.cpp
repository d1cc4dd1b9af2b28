/*
 * Gives streams their shared behaviour: close state, access checks, the last error, skipping,
 * marks and a bounded view of a random stream. The base read and write check access and then call
 * readBytes and writeBytes, where a concrete stream does its work. In trandom_stream,
 * operationLock turns sequences of seeking and reading into single steps; nested calls such as
 * readAt to read take it again on the same thread, so it has to be re-entrant. A partial stream
 * keeps its own offset and reads through readAt of its source.
 */
#include "files/tstream.h"

#include <cstring>

namespace {

// skip's scratch area: written, never read, shared by every stream.
unsigned char skipBuffer[10240];

} // namespace

bool tstream::close()
{
    // The flag is tested and set in one hold of the monitor, so closeStream runs for the first
    // caller alone. The monitor is left before that call, so isClosed does not block meanwhile.
    stateMonitor.enter();
    if (stateMonitor.flag()) {
        stateMonitor.exit();
        return true;
    }
    stateMonitor.set_flag();
    stateMonitor.notify_all();
    stateMonitor.exit();
    return closeStream();
}

bool tstream::isClosed()
{
    tmonitor_guard guard(stateMonitor);
    return stateMonitor.flag();
}

bool tstream::checkAccess(bool forReading)
{
    if (isClosed()) {
        setErrorText("Stream is closed.");
        return false;
    }
    if (forReading) {
        if (canRead())
            return true;
        setErrorText("Cannot read from this Stream.");
        return false;
    }
    if (canWrite())
        return true;
    setErrorText("Cannot write to this Stream.");
    return false;
}

int32_t tstream::read(void* buffer, int32_t count)
{
    if (!checkAccess(true))
        return 0;
    return readBytes(buffer, count);
}

bool tstream::write(const void* buffer, int32_t count)
{
    if (!checkAccess(false))
        return false;
    return writeBytes(buffer, count);
}

int64_t tstream::skip(int64_t count)
{
    if (count <= 0)
        return 0;
    int64_t remaining = count;
    int64_t total = 0;
    while (remaining > 0) {
        // Each read takes at most 10240 bytes: skipping 25000 needs reads of 10240, 10240 and 4520
        // when each is filled.
        int32_t piece = remaining < int64_t(sizeof skipBuffer) ? int32_t(remaining) : int32_t(sizeof skipBuffer);
        int32_t n = read(skipBuffer, piece);
        // A read of 0 gives -1 even after earlier pieces were skipped; a negative one is taken as
        // the end and gives the count so far.
        if (n == 0)
            return -1;
        if (n < 0)
            return total;
        remaining -= n;
        total += n;
    }
    return total;
}

void tstream::setError(terror* error)
{
    terror* old;
    {
        tsection_guard guard(errorLock);
        old = lastError;
        lastError = error;
    }
    // Released outside the lock, so no destructor runs while errorLock is held.
    release(old);
}

void tstream::setOsError(DWORD code, text_view fallback)
{
    // The system's text is looked up before the lock is taken.
    setError(new terror(os_error_text(code, fallback)));
}

terror* tstream::takeError()
{
    tsection_guard guard(errorLock);
    terror* error = lastError;
    lastError = nullptr;
    return error;
}

int32_t trandom_stream::read(void* buffer, int32_t count)
{
    tlock_guard guard(operationLock);
    return tstream::read(buffer, count);
}

bool trandom_stream::write(const void* buffer, int32_t count)
{
    tlock_guard guard(operationLock);
    return tstream::write(buffer, count);
}

int32_t trandom_stream::readAt(int64_t position, void* buffer, int32_t count)
{
    tlock_guard guard(operationLock);
    if (!setPosition(position))
        return 0;
    return read(buffer, count);
}

int64_t trandom_stream::skip(int64_t count)
{
    // One step for other users: a read between the position query and the
    // seek would be skipped over again, and counted as skipped.
    tlock_guard guard(operationLock);
    int64_t p = getPosition();
    if (p < 0)
        return -1;
    int64_t n = length();
    if (n < 0)
        return -1;
    if (n - p <= 0)
        return 0;
    // The move stops at the end: at position 90 of 100 a skip of 50 becomes 10.
    int64_t step = count < n - p ? count : n - p;
    if (!setPosition(p + step))
        return -1;
    int64_t q = getPosition();
    if (q < 0)
        return -1;
    return q - p;
}

bool trandom_stream::mark(int64_t readLimit)
{
    tlock_guard guard(operationLock);
    markPosition = getPosition();
    if (markPosition == -1)
        return false;
    // A mark at 100 with a limit of 50 gives 150: reset is accepted at 150 and refused at 151.
    markLimit = markPosition + readLimit;
    return true;
}

bool trandom_stream::reset()
{
    // Like skip: a read between the position query and the seek would be undone.
    tlock_guard guard(operationLock);
    if (markPosition < 0)
        return false;
    if (getPosition() > markLimit)
        return false;
    setPosition(markPosition);
    // A mark serves one reset; the next fails until mark is called again.
    markPosition = -1;
    markLimit = -1;
    return true;
}

tpartial_input_stream* trandom_stream::getPartialStream(int64_t start, int64_t length)
{
    return new tpartial_input_stream(this, start, length);
}

int32_t trandom_stream::modeOf(text_view modeString)
{
    if (modeString.is_null())
        return modeIllegal;
    uint32_t n = modeString.size();
    if (n == 1 && modeString.text[0] == 'r')
        return modeRead;
    if (n == 2 && std::memcmp(modeString.text, "rw", 2) == 0)
        return modeReadWrite;
    if (n == 1 && modeString.text[0] == 'w')
        return modeWrite;
    return modeIllegal;
}

tpartial_input_stream::tpartial_input_stream(trandom_stream* source, int64_t start, int64_t limit)
    : limit(limit), start(start), source(source)
{
    add_ref(source);
}

tpartial_input_stream::~tpartial_input_stream()
{
    release(source);
}

int32_t tpartial_input_stream::readBytes(void* buffer, int32_t count)
{
    if (count == 0)
        return 0;
    if (limit >= 0) {
        if (consumed >= limit)
            return -1;
        // With limit 100 and 90 consumed, a request for 50 is cut to 10. A negative limit skips
        // this and reads to the source's end.
        if (limit - consumed < count)
            count = int32_t(limit - consumed);
    }
    // The position is passed each time because other users of source may move it between reads.
    int32_t n = source->readAt(start + consumed, buffer, count);
    if (n > 0)
        consumed += n;
    return n;
}
