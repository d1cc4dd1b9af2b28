/*
 * Tests file streams, the partial streams that read a window of another stream, and the default
 * behaviour of the stream base class. Most tests open a real file in a temporary directory; some
 * put a pipe or an event handle straight into the stream to reach states that open cannot give.
 * Reads return a count, -1 at the end and 0 on a failure, whose text the test then takes out of
 * the stream. Several tests run a second thread to check that a position step, a close or an
 * exchange of the stored error is not split by another call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/tconstant_string.h"
#include "core/twin32.h"
#include "files/file_stream.h"
#include "files/tests/temp_dir.h"

namespace {

// The text of the stream's last error, taken out of it; "(none)" without one.
template <class P> std::string taken_error(const P& s)
{
    // Taking the error passes its reference to the caller, so it is released here and the stream
    // has none until the next failure.
    terror* e = s->takeError();
    if (!e)
        return "(none)";
    std::string text = e->text ? e->text->utf8_text() : "";
    release(e);
    return text;
}

// The expected text is made with the library's own function, so the comparison holds whatever
// language the system reports errors in.
std::string system_text(DWORD code)
{
    tconstant_string* t = os_error_text(code, "(fallback)");
    std::string s = t->utf8_text();
    release(t);
    return s;
}

// Closes the stream before the reference goes, also when a failed ASSERT leaves the test early.
// Closing twice is allowed, so tests may close it themselves.
struct file_stream_ptr : tref_ptr<FileRandomStream> {
    file_stream_ptr() : tref_ptr<FileRandomStream>(new FileRandomStream) {}
    ~file_stream_ptr()
    {
        if (get())
            get()->close();
    }
};

// Stops at the end (-1) as well as on a failure (0), so a caller that must tell them apart has to
// ask for the error. piece may not exceed the 64 bytes of buf.
std::string read_all(tstream& s, int32_t piece = 7)
{
    std::string out;
    char buf[64];
    for (;;) {
        int32_t n = s.read(buf, piece);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

// Each of the 36 positions has its own character, so the text read tells where it came from: 'a'
// is at 10, 'u' at 30.
const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyz";

} // namespace

// The mode has to match exactly: another case, another order or a trailing blank is refused even
// though the file exists.
TEST(file_stream, mode_strings)
{
    temp_dir dir;
    std::string existing = dir.file_with("existing.txt", "abc");
    struct {
        const char* mode;
        bool opens;
        bool reads;
        bool writes;
        bool read_write;
    } cases[] = {
        {"r", true, true, false, false},
        {"rw", true, true, true, true},
        {"w", true, false, true, false},
        {"a", false, false, false, false},
        {"R", false, false, false, false},
        {"", false, false, false, false},
        {"wr", false, false, false, false},
        {"rw ", false, false, false, false},
        {"r+", false, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.mode);
        file_stream_ptr s;
        EXPECT_EQ(s->open(existing.c_str(), c.mode), c.opens);
        if (!c.opens) {
            EXPECT_EQ(taken_error(s), "Illegal open mode.");
            EXPECT_EQ(s->mode, int32_t(trandom_stream::modeIllegal));
            continue;
        }
        EXPECT_EQ(s->canRead(), c.reads);
        EXPECT_EQ(s->canWrite(), c.writes);
        EXPECT_EQ(s->isReadWrite(), c.read_write);
        char b[8];
        EXPECT_EQ(s->read(b, 8), c.reads ? 3 : 0);
        if (!c.reads) {
            EXPECT_EQ(taken_error(s), "Cannot read from this Stream.");
        }
        EXPECT_EQ(s->write("x", 1), c.writes);
        if (!c.writes) {
            EXPECT_EQ(taken_error(s), "Cannot write to this Stream.");
        }
        // After reading three bytes the position is at the end, so in "rw" the one byte written
        // makes the length 4. In "w" the length itself is refused, because asking for it needs the
        // right to read.
        EXPECT_EQ(s->length(), c.reads ? 3 + (c.writes ? 1 : 0) : -1);
        if (!c.reads) {
            EXPECT_EQ(taken_error(s), "Cannot read from this Stream.");
        }
        s->close();
        // Back to the file's first contents for the next mode.
        dir.file_with("existing.txt", "abc");
    }
}

TEST(file_stream, opening_missing_files_twice_and_after_close)
{
    temp_dir dir;
    {
        file_stream_ptr s;
        EXPECT_FALSE(s->open(dir.file("missing.txt").c_str(), "r"));
        EXPECT_EQ(taken_error(s), system_text(ERROR_FILE_NOT_FOUND));
    }
    for (const char* mode : {"w", "rw"}) {
        std::string f = dir.file(std::string("created ") + mode + ".txt");
        file_stream_ptr s;
        ASSERT_TRUE(s->open(f.c_str(), mode));
        EXPECT_EQ(s->getPosition(), 0);
        EXPECT_NE(fs_get_file_attributes(f.c_str()), INVALID_FILE_ATTRIBUTES);
        // A stream object can be opened once. Closing it does not make it new, so the same refusal
        // comes again after the close.
        EXPECT_FALSE(s->open(f.c_str(), mode));
        EXPECT_EQ(taken_error(s), "Already opened.");
        EXPECT_TRUE(s->close());
        EXPECT_TRUE(s->close());
        EXPECT_FALSE(s->open(f.c_str(), mode));
        EXPECT_EQ(taken_error(s), "Already opened.");
        EXPECT_EQ(dir.contents(f), "");
    }
}

// A closed stream answers a read with 0 and an error, not with -1, so a caller cannot mistake it
// for the end of the file.
TEST(file_stream, a_closed_stream_refuses_its_operations)
{
    temp_dir dir;
    file_stream_ptr s;
    ASSERT_TRUE(s->open(dir.file_with("f.txt", digits).c_str(), "rw"));
    ASSERT_TRUE(s->close());
    char b[4];
    EXPECT_EQ(s->read(b, 4), 0);
    EXPECT_EQ(taken_error(s), "Stream is closed.");
    EXPECT_FALSE(s->write("x", 1));
    EXPECT_EQ(taken_error(s), "Stream is closed.");
    EXPECT_EQ(s->length(), -1);
    EXPECT_EQ(taken_error(s), "Stream is closed.");
    EXPECT_FALSE(s->setLength(3));
    EXPECT_EQ(taken_error(s), "Stream is closed.");
    EXPECT_EQ(s->readAt(0, b, 4), 0);
    // Position calls do not look at the flag: they fail on the handle.
    EXPECT_EQ(s->getPosition(), -1);
    EXPECT_EQ(taken_error(s), system_text(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(s->setPosition(0));
    EXPECT_EQ(taken_error(s), system_text(ERROR_INVALID_HANDLE));
    EXPECT_EQ(s->skip(1), -1);
    EXPECT_TRUE(s->close());
}

TEST(file_stream, reads_at_the_end_and_of_nothing)
{
    temp_dir dir;
    file_stream_ptr s;
    ASSERT_TRUE(s->open(dir.file_with("f.txt", "abc").c_str(), "r"));
    char b[8];
    // A request for no bytes or a negative number answers -1 like the end of the file, and the
    // position stays at 0, as the next read shows.
    EXPECT_EQ(s->readBytes(b, 0), -1);
    EXPECT_EQ(s->readBytes(b, -5), -1);
    EXPECT_EQ(s->read(b, 8), 3);
    EXPECT_EQ(s->read(b, 8), -1);
    EXPECT_EQ(s->read(b, 8), -1);
    EXPECT_EQ(taken_error(s), "(none)");
    EXPECT_EQ(s->readAt(1, b, 8), 2);
    EXPECT_EQ(std::string(b, 2), "bc");
    EXPECT_EQ(s->readAt(3, b, 8), -1);
}

TEST(file_stream, skip_by_position)
{
    temp_dir dir;
    file_stream_ptr s;
    ASSERT_TRUE(s->open(dir.file_with("f.txt", digits).c_str(), "r"));
    // The file has 36 bytes. From 30 a skip of 100 stops at the end and reports 6; from 20 a skip
    // of -5 goes back to 15 and reports -5.
    struct {
        int64_t from;
        int64_t count;
        int64_t skipped;
        int64_t at;
    } cases[] = {
        {0, 0, 0, 0},
        {0, 10, 10, 10},
        {30, 100, 6, 36},
        {36, 5, 0, 36},
        {20, -5, -5, 15},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(s->setPosition(c.from));
        EXPECT_EQ(s->skip(c.count), c.skipped) << c.from << " " << c.count;
        EXPECT_EQ(s->getPosition(), c.at);
    }
}

// A stream whose first position query starts a 4-byte read on another thread
// and gives it time to finish unless the caller holds it off.
struct racing_stream : FileRandomStream {
    std::thread reader;
    // -100 is no result of a read and stands for one that has not finished.
    std::atomic<int32_t> got{-100};
    char bytes[4] = {};
    bool armed = false;

    int64_t getPosition() override
    {
        // Read before the other thread starts, so the caller goes on with the old position even if
        // that thread then moves it.
        int64_t p = FileRandomStream::getPosition();
        if (armed) {
            // Cleared first, so a later position query does not start a second thread.
            armed = false;
            reader = std::thread([this] { got = read(bytes, 4); });
            // Waits at most 300 ms. A caller that holds a lock over its whole step keeps the read
            // from finishing and the loop runs out; without one the read gets in between.
            for (int i = 0; i < 30 && got == -100; ++i)
                Sleep(10);
        }
        return p;
    }
};

// skip and reset each read the position and act on it: a read another
// thread makes in between must come after the whole step, not inside it.
TEST(file_stream, position_steps_are_one_step_for_other_readers)
{
    // Both steps end at 10, and the read after them leaves 14. A read inside skip would return
    // "0123"; inside reset it would also return "abcd", but the position would end at 10, so both
    // checks are needed.
    struct step_case {
        const char* what;
        std::function<void(racing_stream&)> step;
        int64_t position_after_the_read;
    };
    const step_case cases[] = {
        {"skip", [](racing_stream& s) { EXPECT_EQ(s.skip(10), 10); }, 14},
        {"reset", [](racing_stream& s) { EXPECT_TRUE(s.reset()); }, 14},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        tref_ptr<racing_stream> s(new racing_stream);
        ASSERT_TRUE(s->open(dir.file_with("f.txt", digits).c_str(), "r"));
        ASSERT_TRUE(s->setPosition(std::string(c.what) == "skip" ? 0 : 10));
        if (std::string(c.what) == "reset")
            ASSERT_TRUE(s->mark(100));
        // Armed after the preparations, so that a position query made by them does not start the
        // read too early.
        s->armed = true;
        c.step(*s.get());
        // The bytes are a plain array, so they may be looked at once the reader has ended.
        s->reader.join();
        EXPECT_EQ(s->got, 4);
        EXPECT_EQ(std::string(s->bytes, 4), "abcd") << "the read came inside the step";
        EXPECT_EQ(s->getPosition(), c.position_after_the_read);
        s->close();
    }
}

TEST(file_stream, mark_and_reset_within_the_limit)
{
    temp_dir dir;
    file_stream_ptr s;
    std::string text(300, 'x');
    ASSERT_TRUE(s->open(dir.file_with("f.txt", text).c_str(), "r"));
    char b[200];
    EXPECT_TRUE(s->markSupported());
    EXPECT_FALSE(s->reset());

    ASSERT_TRUE(s->setPosition(5));
    // The limit includes its last byte: from 5, reading 100 bytes to 105 still allows the reset,
    // while reading 101 to 106 refuses it.
    ASSERT_TRUE(s->mark(100));
    EXPECT_EQ(s->read(b, 100), 100);
    EXPECT_TRUE(s->reset());
    EXPECT_EQ(s->getPosition(), 5);
    EXPECT_FALSE(s->reset()) << "a mark serves one reset";

    ASSERT_TRUE(s->mark(100));
    EXPECT_EQ(s->read(b, 101), 101);
    EXPECT_FALSE(s->reset());
    EXPECT_EQ(s->getPosition(), 106);
    // 50 lies within 100 bytes of the mark at 5, so going back into the range makes the same mark
    // usable again.
    ASSERT_TRUE(s->setPosition(50));
    EXPECT_TRUE(s->reset()) << "the mark stays after a refused reset";
    EXPECT_EQ(s->getPosition(), 5);
}

// Growing the file leaves the position at 20. Cutting it to 10 pulls the position back to 10, so
// the next write continues at the new end and leaves no gap.
TEST(file_stream, set_length_above_and_below_the_position)
{
    temp_dir dir;
    std::string f = dir.file_with("f.txt", digits);
    file_stream_ptr s;
    ASSERT_TRUE(s->open(f.c_str(), "rw"));
    ASSERT_TRUE(s->setPosition(20));
    EXPECT_TRUE(s->setLength(50));
    EXPECT_EQ(s->getPosition(), 20);
    EXPECT_EQ(s->length(), 50);
    EXPECT_TRUE(s->setLength(10));
    EXPECT_EQ(s->getPosition(), 10);
    EXPECT_EQ(s->length(), 10);
    EXPECT_TRUE(s->write("XY", 2));
    s->close();
    EXPECT_EQ(dir.contents(f), "0123456789XY");

    file_stream_ptr r;
    ASSERT_TRUE(r->open(f.c_str(), "r"));
    EXPECT_FALSE(r->setLength(1));
    EXPECT_EQ(taken_error(r), "Cannot write to this Stream.");
}

// Opening for writing starts at 0 and keeps what is there: two bytes replace the first two and the
// rest stays. Appending needs a separate move to the end.
TEST(file_stream, writes_go_to_the_position_and_rw_never_truncates)
{
    temp_dir dir;
    std::string f = dir.file_with("f.txt", digits);
    {
        file_stream_ptr s;
        ASSERT_TRUE(s->open(f.c_str(), "w"));
        EXPECT_TRUE(s->write("AB", 2));
        EXPECT_TRUE(s->write("", 0));
        EXPECT_TRUE(s->flush());
    }
    EXPECT_EQ(dir.contents(f), "AB" + digits.substr(2));
    {
        file_stream_ptr s;
        ASSERT_TRUE(s->open(f.c_str(), "rw"));
        ASSERT_TRUE(s->moveToEndOrClose());
        EXPECT_TRUE(s->write("!", 1));
    }
    EXPECT_EQ(dir.contents(f), "AB" + digits.substr(2) + "!");
}

TEST(file_stream, a_write_that_makes_no_progress_fails_instead_of_spinning)
{
    // Static, so that the lambda can use it without a capture and still become a plain function
    // pointer.
    static std::atomic<int> calls;
    calls = 0;
    temp_dir dir;
    file_stream_ptr s;
    ASSERT_TRUE(s->open(dir.file("f.txt").c_str(), "w"));
    // Reports success with 1, 1 and then 0 bytes. After two of six bytes the third call makes no
    // progress, and a loop that looked at the return value alone would go on for ever.
    s->writeFile = [](HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) -> BOOL {
        *written = ++calls < 3 ? 1 : 0;
        return TRUE;
    };
    EXPECT_FALSE(s->write("abcdef", 6));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(taken_error(s), "Error writing file.");
}

TEST(file_stream, a_failed_size_query_is_a_failure_not_four_gigabytes)
{
    // GetFileSize of a handle that is no file fails with INVALID_FILE_SIZE.
    file_stream_ptr s;
    // The fields are set by hand, because open could not give the stream a handle that is no file.
    s->mode = trandom_stream::modeReadWrite;
    s->fileHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(s->length(), -1);
    EXPECT_NE(taken_error(s), "(none)");
    // Appending on it: the stream is closed rather than written from the start.
    EXPECT_FALSE(s->moveToEndOrClose());
    EXPECT_TRUE(s->isClosed());
    EXPECT_EQ(s->fileHandle, INVALID_HANDLE_VALUE);
    EXPECT_NE(taken_error(s), "(none)");
    EXPECT_FALSE(s->write("x", 1));
}

TEST(file_stream, close_waits_for_the_transfer_in_progress_and_no_more)
{
    // A pipe's read end blocks in ReadFile until bytes arrive.
    HANDLE read_end = nullptr, write_end = nullptr;
    // The stream takes over the read end and closes it; the write end stays with the test, which
    // uses it to decide when the blocked read may finish.
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    thandle writer(write_end);
    file_stream_ptr s;
    s->mode = trandom_stream::modeRead;
    s->fileHandle = read_end;

    std::atomic<int32_t> first_read{-100};
    std::thread reader([&] {
        char b[16];
        first_read = s->read(b, 16);
    });
    Sleep(100); // the reader is inside ReadFile, holding the operation lock
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        s->close();
        closed = true;
    });
    Sleep(100);
    // The flag is set at once: a later read does not wait for the handle.
    EXPECT_TRUE(s->isClosed());
    char b[4];
    std::atomic<int32_t> late_read{-100};
    // Runs on its own thread, so that a read which wrongly waits cannot block the test itself.
    std::thread late([&] { late_read = s->read(b, 4); });

    Sleep(100);
    EXPECT_FALSE(closed) << "the handle went while a read was using it";
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(writer.get(), "xyz", 3, &n, nullptr));
    for (int i = 0; i < 500 && !closed; ++i)
        Sleep(10);
    EXPECT_TRUE(closed) << "close still waits after the transfer ended";
    for (int i = 0; i < 500 && late_read == -100; ++i)
        Sleep(10);
    // Closing the write end makes a pending read on the pipe return, so the joins below can finish
    // even after a failed check.
    if (!closed || late_read == -100) {
        // Unstick the threads so the test ends either way.
        writer.reset();
    }
    reader.join();
    closer.join();
    late.join();
    EXPECT_EQ(first_read, 3);
    EXPECT_EQ(late_read, 0);
    EXPECT_EQ(s->fileHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(taken_error(s), "Stream is closed.");
}

TEST(file_stream, a_pipe_whose_writer_is_gone_ends_the_stream)
{
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(write_end, "ab", 2, &n, nullptr));
    // Bytes already in the pipe survive the closing of the writer, so they are read first. After
    // them the broken pipe counts as the end of the stream and leaves no error.
    CloseHandle(write_end);
    file_stream_ptr s;
    s->mode = trandom_stream::modeRead;
    s->fileHandle = read_end;
    char b[8];
    EXPECT_EQ(s->read(b, 8), 2);
    EXPECT_EQ(s->read(b, 8), -1);
    EXPECT_EQ(taken_error(s), "(none)");
}

namespace {

// Atomic because the hook runs on whichever thread drops the last reference.
std::atomic<int> destroyed_objects;
void count_destroyed(tref_object*) { ++destroyed_objects; }

} // namespace

TEST(file_stream, threads_failing_at_once_release_each_error_once)
{
    temp_dir dir;
    file_stream_ptr s;
    ASSERT_TRUE(s->open(dir.file_with("f.txt", "abc").c_str(), "r"));
    // Each failure makes one error and its text; every one must be destroyed
    // exactly once: a lost replacement leaks one and releases another twice.
    destroyed_objects = 0;
    tref_object_destroyed_hook = count_destroyed;
    const int threads = 3, failures = 3000;
    std::atomic<bool> stop{false};
    // These take errors while others replace them, which puts both ways of removing the stored
    // error in competition. They often find none, so release has to accept null.
    std::thread takers[2];
    for (auto& t : takers)
        t = std::thread([&] {
            while (!stop)
                release(s->takeError());
        });
    std::thread failers[threads];
    for (auto& t : failers)
        t = std::thread([&] {
            for (int i = 0; i < failures; ++i)
                s->write("x", 1);
        });
    for (auto& t : failers)
        t.join();
    // Set after the failing threads have ended, so the takers compete with them to the last
    // failure.
    stop = true;
    for (auto& t : takers)
        t.join();
    // One more failure, taken at once, leaves no error stored in the stream. The count is then
    // complete: 3 * 3000 + 1 failures with two objects each give 18002.
    EXPECT_FALSE(s->write("x", 1));
    EXPECT_EQ(taken_error(s), "Cannot write to this Stream.");
    // Removed before the stream itself is destroyed at the end of the test, which would otherwise
    // be counted too.
    tref_object_destroyed_hook = nullptr;
    EXPECT_EQ(destroyed_objects, 2 * (threads * failures + 1));
}

// Partial streams over one source.

TEST(partial_stream, windows_with_and_without_a_limit)
{
    temp_dir dir;
    file_stream_ptr s;
    ASSERT_TRUE(s->open(dir.file_with("f.txt", digits).c_str(), "r"));
    // A limit of -1 runs to the end of the source and 0 gives an empty window. From 30 a limit of
    // 100 still yields the 6 bytes that exist, and a start of 40, past the end, yields none.
    struct {
        int64_t start;
        int64_t limit;
        std::string read;
    } cases[] = {
        {0, 10, "0123456789"},
        {5, 3, "567"},
        {30, 100, "uvwxyz"},
        {30, -1, "uvwxyz"},
        {0, -1, digits},
        {3, 0, ""},
        {40, 5, ""},
    };
    for (auto& c : cases) {
        tref_ptr<tpartial_input_stream> p(s->getPartialStream(c.start, c.limit));
        // Pieces of 7 do not divide the window of 10, so its last read has to be cut to the 3
        // bytes that remain.
        EXPECT_EQ(read_all(*p.get()), c.read) << c.start << " " << c.limit;
        char b[4];
        EXPECT_EQ(p->read(b, 4), -1);
        // A request for no bytes answers 0 even at the end of the window, where other requests
        // answer -1.
        EXPECT_EQ(p->read(b, 0), 0);
        EXPECT_EQ(taken_error(p), "(none)");
    }
}

TEST(partial_stream, two_windows_read_in_turn_and_a_closed_window_leaves_the_source)
{
    temp_dir dir;
    file_stream_ptr s;
    ASSERT_TRUE(s->open(dir.file_with("f.txt", digits).c_str(), "r"));
    tref_ptr<tpartial_input_stream> a(s->getPartialStream(0, 6));
    tref_ptr<tpartial_input_stream> b(s->getPartialStream(10, 6));
    std::string got;
    char c[2];
    // Both windows move the one position of their source, so each has to go to its own place
    // before reading; otherwise the second read of a would continue behind b.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(a->read(c, 2), 2);
        got.append(c, 2);
        ASSERT_EQ(b->read(c, 2), 2);
        got.append(c, 2);
    }
    EXPECT_EQ(got, "01ab23cd45ef");
    EXPECT_FALSE(a->write("x", 1));
    EXPECT_EQ(taken_error(a), "Cannot write to this Stream.");
    EXPECT_FALSE(a->markSupported());
    // -2 says that this kind of stream has no length to give, unlike -1 for a length query that
    // failed.
    EXPECT_EQ(a->length(), -2);
    EXPECT_TRUE(a->close());
    EXPECT_EQ(a->read(c, 2), 0);
    EXPECT_EQ(taken_error(a), "Stream is closed.");
    EXPECT_EQ(b->skip(0), 0);
    EXPECT_EQ(b->skip(3), 0) << "the window is used up";
    // Reading all 36 bytes shows that closing a window left its source open.
    ASSERT_TRUE(s->setPosition(0));
    EXPECT_EQ(read_all(*s.get()).size(), digits.size());

    // The window keeps its source alive; a failed source read is the source's error.
    FileRandomStream* source = s.get();
    tref_ptr<tpartial_input_stream> d(s->getPartialStream(2, 10));
    EXPECT_EQ(d->skip(4), 4);
    source->close();
    // The window passes on the source's 0 but keeps no error of its own, so a caller has to ask
    // the source for the reason.
    EXPECT_EQ(d->read(c, 2), 0);
    EXPECT_EQ(taken_error(d), "(none)");
    EXPECT_NE(taken_error(source), "(none)");
}

// A plain stream whose reads count their pieces and end after total bytes.
namespace {

struct counting_stream : tstream {
    explicit counting_stream(int64_t total) : left(total) {}
    bool closeStream() override { return true; }
    int32_t readBytes(void*, int32_t count) override
    {
        // Keeps the largest request, by which the test checks that skip asks for at most 10240
        // bytes at a time.
        largest = count > largest ? count : largest;
        if (fail_at_once) {
            setErrorText("broken");
            return 0;
        }
        if (left <= 0)
            return -1;
        // Gives at most 3000 bytes however many are asked for, so skip has to add up short reads:
        // 25000 takes eight of 3000 and one of 1000.
        int32_t n = count < 3000 ? count : 3000;
        n = n < left ? n : int32_t(left);
        left -= n;
        return n;
    }
    bool writeBytes(const void*, int32_t) override { return true; }
    bool flush() override { return true; }
    bool canRead() override { return true; }
    bool canWrite() override { return true; }

    int64_t left;
    int32_t largest = 0;
    bool fail_at_once = false;
};

// A stream whose reads wait for data or for the close, as a device's do.
struct waiting_stream : tstream {
    bool closeStream() override { return true; }
    int32_t readBytes(void*, int32_t) override
    {
        // A result of 1 means the stream was closed during the wait. Otherwise the time ran out
        // and the read answers as at the end.
        if (waitUntilClosed(10000) == 1) {
            setErrorText("Stream is closed.");
            return 0;
        }
        return -1;
    }
    bool writeBytes(const void*, int32_t) override { return true; }
    bool flush() override { return true; }
    bool canRead() override { return true; }
    bool canWrite() override { return false; }
};

} // namespace

TEST(plain_stream, skip_reads_in_pieces)
{
    // Without positions, skipping back is impossible, so a negative count gives 0. When the data
    // ends early the sum so far is the result, here 3000 + 3000 + 1000 = 7000.
    struct {
        int64_t total;
        int64_t count;
        int64_t skipped;
    } cases[] = {
        {100000, 0, 0},
        {100000, -4, 0},
        {100000, 25000, 25000},
        {100000, 10240, 10240},
        {7000, 25000, 7000},
        {0, 5, 0},
    };
    for (auto& c : cases) {
        tref_ptr<counting_stream> s(new counting_stream(c.total));
        EXPECT_EQ(s->skip(c.count), c.skipped) << c.total << " " << c.count;
        EXPECT_LE(s->largest, 10240);
    }
    tref_ptr<counting_stream> s(new counting_stream(100));
    s->fail_at_once = true;
    // A failure on the first read gives -1, while a stream that is merely at its end gives 0 as in
    // the last case above.
    EXPECT_EQ(s->skip(10), -1);
    EXPECT_FALSE(s->mark(10));
    EXPECT_FALSE(s->reset());
    EXPECT_EQ(s->length(), -2);
}

TEST(plain_stream, close_wakes_a_read_waiting_on_another_thread)
{
    tref_ptr<waiting_stream> s(new waiting_stream);
    std::atomic<int32_t> result{-100};
    // The limit of 5000 ms lies well below the 10000 ms the read would wait by itself, so passing
    // it shows that the close woke the read. The unsigned difference stays right when the tick
    // count wraps.
    DWORD started = GetTickCount();
    std::thread reader([&] {
        char b[1];
        result = s->read(b, 1);
    });
    Sleep(50);
    EXPECT_TRUE(s->close());
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_LT(GetTickCount() - started, 5000u);
    EXPECT_EQ(taken_error(s), "Stream is closed.");
    char b[1];
    EXPECT_FALSE(s->write(b, 1));
    EXPECT_EQ(taken_error(s), "Stream is closed.");
}
