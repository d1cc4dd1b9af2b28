// The JVM half of the bridge: loaded as libjava_nuv64.so in place of the
// Windows DLL. It starts the host under Wine, binds every native method of
// the classes in packages nuv and nuvtest that the DLL exports to a
// forwarder of the same signature, and runs the JNI functions the DLL calls
// on the calling Java thread's own JNIEnv.
#include <jni.h>
#include <ffi.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../protocol.h"

// Loading the library starts the host, learns which functions the DLL exports and registers a
// libffi closure for each native method found among them. A Java call then enters on_native, which
// turns its arguments into 64-bit words; forward sends these over the calling thread's own FIFO
// pair and answers the host's JNI requests through serve_jni until the result arrives. State of
// the host process is shared and kept under host_lock, while the connection, the running call and
// the memory handed to the host belong to one thread. The export list must be known before natives
// are bound, because a forwarder names its function by its index in that list.
extern char** environ;

using namespace nuvbridge;

namespace {

jclass bridge_class;       // nuvbridge.Bridge
jclass bridge_error_class; // nuvbridge.BridgeError
jmethodID codes_method;    // Bridge.parameterCodes(Executable)
jmethodID element_size_method;

// Written once in JNI_OnLoad before the first start and only read afterwards, so a restart uses
// the same paths and timeout.
struct HostSettings {
    std::string dll, host_exe, wine_run, prefix;
    int timeout_seconds = 180;
};
HostSettings settings;

// The host process; restarted when it has died.
std::mutex host_lock;
// Stays set after the host has died; -1 only means that none was ever spawned.
pid_t host_pid = -1;
// Once waitpid has collected the process its pid may belong to another one, so host_ended stops
// asking and host_status keeps the value read then.
bool host_reaped = false;
int host_status = 0;
int control_to = -1;   // control FIFO to the host
int control_from = -1; // and back
// Goes up with each successful spawn. A connection that carries an older number belongs to a host
// that is gone, and connection() replaces it.
int generation = 0;
// Incremented before use, so the first pair is named 1. It is not reset on a restart, which keeps
// FIFO names and the numbers sent in msg_open unique for the life of the process.
unsigned long long next_connection = 0;
// An empty host_dir means there is no folder to clean up.
std::string host_dir, host_log;
// Order matters: a position in this list is the export_index that a Binding keeps and msg_call
// sends.
std::vector<std::string> export_names;

// One per bound native, on the heap and kept for good: the VM holds the closure's code address,
// the closure holds a pointer to this object, and cif points into types. Neither types nor the
// object may move or change once the closure is prepared.
struct Binding {
    std::string method, signature;
    uint64_t export_index;
    std::string kinds; // parameter kinds after the receiver
    std::string held;  // per parameter: element letter of a primitive array, 's' a String, else ' '
    char result;
    std::vector<ffi_type*> types;
    ffi_cif cif;
    ffi_closure* closure;
    // The executable address that RegisterNatives receives; closure is the writable address of the
    // same closure, used only to prepare it.
    void* code;
};
std::vector<Binding*> bindings;

// Wine by default maps drive Z: to the Unix root, so "/tmp/a" becomes "Z:\tmp\a". An empty or
// relative path is returned as it is.
std::string windows_path(const std::string& p)
{
    if (p.empty() || p[0] != '/')
        return p;
    std::string w = "Z:" + p;
    for (char& c : w)
        if (c == '/')
            c = '\\';
    return w;
}

// A file that is missing or cannot be read gives an empty string, which start_host relies on while
// it polls for the ready file.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Ends an error text with at most the last 2000 bytes of the host's log, marked by "..." when cut.
// The result is empty when the host printed nothing, so callers can append it unconditionally.
std::string log_tail()
{
    std::string log = read_file(host_log);
    if (log.size() > 2000)
        log = "..." + log.substr(log.size() - 2000);
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r'))
        log.pop_back();
    return log.empty() ? std::string() : "; host output: " + log;
}

// Decodes a waitpid status: on Linux 0x300 reads as "exit status 3" and 0x9 as "killed by signal
// 9".
std::string status_text(int status)
{
    char buf[96];
    if (WIFEXITED(status))
        snprintf(buf, sizeof buf, "exit status %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        snprintf(buf, sizeof buf, "killed by signal %d", WTERMSIG(status));
    else
        snprintf(buf, sizeof buf, "status 0x%x", status);
    return buf;
}

// Whether the host has ended; waits up to wait_ms for it to. Lock held.
bool host_ended(int wait_ms)
{
    // No host yet counts as ended, which is what makes connection() start one.
    if (host_pid < 0)
        return true;
    if (host_reaped)
        return true;
    // Looks first and sleeps afterwards, so wait_ms 0 is a single check without delay. With
    // wait_ms 25 it looks at 0, 10, 20 and 30 ms and then gives up.
    for (int waited = 0;; waited += 10) {
        pid_t r = waitpid(host_pid, &host_status, WNOHANG);
        // ECHILD means there is no such child left to collect; the host is then ended too, but
        // host_status keeps its earlier value.
        if (r == host_pid || (r < 0 && errno == ECHILD)) {
            host_reaped = true;
            return true;
        }
        if (waited >= wait_ms)
            return false;
        usleep(10000);
    }
}

// A write to a FIFO may take only part of the bytes, so the rest is sent in further rounds. False
// means the message may have gone out in part, and the stream can't be used for another one.
bool send_all(int fd, const std::vector<char>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads of one FIFO, buffered; a message at a time.
struct Inbox {
    int fd = -1;
    std::vector<char> in;
    // Bytes before pos are consumed; the unread ones number in.size() - pos.
    size_t pos = 0;

    // timeout_ms < 0: wait as long as it takes.
    bool fill(size_t need, int timeout_ms)
    {
        // Returns once need unread bytes are buffered. On false the bytes read so far stay in the
        // buffer, and pos still marks the first unread one.
        while (in.size() - pos < need) {
            // Consumed bytes are removed only when more must be read, so several messages that
            // came in one read are taken without shifting the buffer each time.
            if (pos) {
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(pos));
                pos = 0;
            }
            // The limit applies to the silence before each read, not to the message as a whole:
            // one that arrives in pieces may take longer in total.
            if (timeout_ms >= 0) {
                pollfd p = {fd, POLLIN, 0};
                int r = poll(&p, 1, timeout_ms);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    return false;
            }
            char buf[65536];
            ssize_t got = read(fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR)
                continue;
            // Zero is end of file, which a FIFO reports once no process holds its writing end any
            // more.
            if (got <= 0)
                return false;
            in.insert(in.end(), buf, buf + got);
        }
        return true;
    }

    // A message is a 4-byte length followed by that many bytes; the length doesn't count itself. A
    // length of 12 therefore needs 16 buffered bytes and moves pos on by 16.
    bool next(Reader& out, int timeout_ms = -1)
    {
        uint32_t len = 0;
        if (!fill(4, timeout_ms))
            return false;
        std::memcpy(&len, in.data() + pos, 4);
        // The length is not consumed until the body is complete, hence the 4 added to the need
        // here and to pos below.
        if (len < 4 || !fill(4 + static_cast<size_t>(len), timeout_ms))
            return false;
        auto body = in.begin() + static_cast<std::ptrdiff_t>(pos + 4);
        // The body is copied out because later fills erase from and reallocate the buffer, also
        // during a nested native call while an outer message is still being served.
        out = Reader(std::vector<char>(body, body + len));
        pos += 4 + len;
        return true;
    }
};

Inbox control_inbox;

// Makes the FIFO pair NAME.in and NAME.out in the host's folder and holds
// each open for both directions, so that neither side's open blocks; the
// holds go once both sides have their own ends.
bool make_fifos(const std::string& name, int holds[2], std::string& error)
{
    for (int k = 0; k < 2; ++k) {
        std::string path = host_dir + "/" + name + (k == 0 ? ".in" : ".out");
        if (mkfifo(path.c_str(), 0600) != 0) {
            error = "cannot make the FIFO " + path + ": " + strerror(errno);
            return false;
        }
        // Opening a FIFO for both directions does not block on Linux. Close-on-exec keeps the
        // spawned host from inheriting the hold; with a copy of it there, the FIFO would never
        // report end of file.
        holds[k] = open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    return true;
}

// This side's ends: writes to NAME.in, reads from NAME.out.
void open_ends(const std::string& name, int& to, int& from)
{
    // Must run while the holds of make_fifos are open: without a reader on the other side a
    // write-only open would block, and likewise a read-only open without a writer.
    to = open((host_dir + "/" + name + ".in").c_str(), O_WRONLY | O_CLOEXEC);
    from = open((host_dir + "/" + name + ".out").c_str(), O_RDONLY | O_CLOEXEC);
}

// Unlinking removes only the names, so both sides must have opened their ends by path before this.
// Once the holds are closed, the end of one side shows as end of file on the other.
void drop_fifos(const std::string& name, int holds[2])
{
    for (int k = 0; k < 2; ++k)
        if (holds[k] >= 0)
            close(holds[k]);
    unlink((host_dir + "/" + name + ".in").c_str());
    unlink((host_dir + "/" + name + ".out").c_str());
}

// rmdir removes only an empty folder, so the files go first. Clearing host_dir at the end turns a
// second call into a no-op, which happens when loading fails after at_exit was registered.
void remove_host_dir()
{
    if (host_dir.empty())
        return;
    unlink((host_dir + "/ready").c_str());
    unlink((host_dir + "/ready.tmp").c_str());
    unlink((host_dir + "/control.in").c_str());
    unlink((host_dir + "/control.out").c_str());
    unlink(host_log.c_str());
    rmdir(host_dir.c_str());
    host_dir.clear();
}

void close_control()
{
    if (control_to >= 0)
        close(control_to);
    if (control_from >= 0)
        close(control_from);
    control_to = control_from = -1;
    // A fresh Inbox forgets the closed descriptor as well as leftover bytes of the old host, which
    // would otherwise be read as the new host's first answer.
    control_inbox = Inbox();
}

// Runs at process exit and also directly from JNI_OnLoad when loading fails. It takes host_lock
// itself, so a caller must have released it.
void at_exit()
{
    std::lock_guard<std::mutex> hold(host_lock);
    close_control(); // the host ends when its control FIFO closes
    remove_host_dir();
}

// Starts the host and learns its exports. Lock held. Returns an error
// text, empty on success.
std::string start_host()
{
    // The previous host's control ends and folder go first, since host_dir and host_log are
    // overwritten below. Connections of other threads are left alone; each thread notices the new
    // generation on its next call.
    close_control();
    remove_host_dir();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/nuvbridge.XXXXXX";
    if (!mkdtemp(dir))
        return std::string("cannot make a temporary folder: ") + strerror(errno);
    host_dir = dir;
    host_log = host_dir + "/host.log";
    std::string ready_file = host_dir + "/ready";
    std::string error;
    int holds[2] = {-1, -1};
    if (!make_fifos("control", holds, error))
        return error;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: output must be opened as descriptor 1 before it
    // is duplicated to 2. Both streams thus end up in the log that log_tail quotes.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, host_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string dll = windows_path(settings.dll);
    std::string dir_arg = windows_path(host_dir);
    // The vector holds bare pointers, so dll and dir_arg are named variables that live until
    // posix_spawn returns. The null at the end closes the list.
    std::vector<char*> argv = {const_cast<char*>(settings.wine_run.c_str()),
                               const_cast<char*>(settings.prefix.c_str()),
                               const_cast<char*>(settings.host_exe.c_str()),
                               const_cast<char*>(dll.c_str()),
                               const_cast<char*>(dir_arg.c_str()), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, settings.wine_run.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the text comes from rc and not from errno.
    if (rc != 0) {
        drop_fifos("control", holds);
        return "cannot start " + settings.wine_run + ": " + strerror(rc);
    }
    host_pid = pid;
    host_reaped = false;
    // Raised only once a new process exists; from here on every connection to the former host is
    // stale.
    ++generation;

    // The steady clock keeps the limit right when the system time is changed during the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeout_seconds);
    std::string line;
    for (;;) {
        line = read_file(ready_file);
        // The first content of any kind ends the wait; whether it reports success or failure is
        // decided after the loop.
        if (!line.empty())
            break;
        if (host_ended(0)) {
            drop_fifos("control", holds);
            return "the bridge host ended before it was ready (" + status_text(host_status) + ")" + log_tail();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            drop_fifos("control", holds);
            // The wait after the kill collects the process, so that it leaves no zombie and the
            // next connection() sees an ended host and starts another.
            kill(host_pid, SIGKILL);
            host_ended(2000);
            return "the bridge host did not come up within " + std::to_string(settings.timeout_seconds) + " s" + log_tail();
        }
        usleep(20000);
    }
    // Anything that doesn't begin with "ready" is a failure report, given as a word, a space and
    // the reason. A line without a space is shown whole, because find then returns npos and npos +
    // 1 wraps to 0.
    if (line.compare(0, 5, "ready") != 0) {
        drop_fifos("control", holds);
        host_ended(3000);
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        return "the bridge host failed: " + line.substr(line.find(' ') + 1) + " (DLL " + settings.dll + ")";
    }
    // The order is fixed: these opens need both the path and the holds, and drop_fifos takes both
    // away.
    open_ends("control", control_to, control_from);
    drop_fifos("control", holds);
    control_inbox.fd = control_from;
    Writer hello(msg_hello);
    Reader r;
    // The handshake doubles as the request for the export list. The host gets 30 seconds here,
    // apart from the start timeout.
    if (control_to < 0 || control_from < 0 || !send_all(control_to, hello.done())
        || !control_inbox.next(r, 30000) || r.type() != msg_exports)
        return "the bridge host did not answer" + log_tail();
    size_t n = 0;
    const char* names = r.blob(&n);
    std::vector<std::string> found;
    // The names lie one after another, each ended by a NUL. For "ab\0cd\0", with n = 6, the loop
    // starts at 0 and 3 and stops at 6.
    for (size_t at = 0; names && at < n;) {
        std::string name(names + at);
        at += name.size() + 1;
        found.push_back(name);
    }
    // Forwarders already bound keep indexes into the first list, so with another list they would
    // call the wrong function. On the first start export_names is empty and the test is skipped.
    if (!export_names.empty() && found != export_names)
        return "the restarted bridge host lists other exports";
    export_names = found;
    return std::string();
}

// One connection per Java thread, to the host of one generation.
struct Connection {
    // The writing end, to NAME.in; the reading end is inbox.fd.
    int to = -1;
    Inbox inbox;
    int generation = 0;
    // Set on the first failure and never cleared: the stream may have stopped in the middle of a
    // message, so connection() makes a new pair instead.
    bool dead = false;
    // Closed at once when a fault ends the connection; every use checks
    // dead first, so an outer call on this thread never reads a reused fd.
    void drop()
    {
        if (to >= 0)
            close(to);
        if (inbox.fd >= 0)
            close(inbox.fd);
        to = inbox.fd = -1;
    }
    ~Connection() { drop(); }
};
thread_local std::shared_ptr<Connection> thread_connection;

std::shared_ptr<Connection> connection(std::string& error)
{
    std::lock_guard<std::mutex> hold(host_lock);
    // A reference to the thread's own pointer, so assigning c below stores the connection for
    // later calls.
    auto& c = thread_connection;
    // An open pair is reused only while the very host it was made for still runs. Nested native
    // calls on a thread come through here too and share the outer call's connection.
    if (c && !c->dead && c->generation == generation && !host_ended(0))
        return c;
    c.reset();
    // Threads queue on host_lock, so the first to find the host dead restarts it, and those behind
    // it find the new one running.
    if (host_ended(0)) {
        error = start_host();
        if (!error.empty())
            return nullptr;
    }
    std::string name = std::to_string(++next_connection);
    int holds[2] = {-1, -1};
    if (!make_fifos(name, holds, error))
        return nullptr;
    auto fresh = std::make_shared<Connection>();
    fresh->generation = generation;
    Writer open_it(msg_open);
    open_it.word(next_connection);
    // Both ends are opened before the host is told of the pair. The request goes over the shared
    // control FIFO, where host_lock keeps messages of two threads from mixing, but the answer
    // comes back over the new pair and so proves that it works.
    open_ends(name, fresh->to, fresh->inbox.fd);
    Reader r;
    bool ok = fresh->to >= 0 && fresh->inbox.fd >= 0 && send_all(control_to, open_it.done())
           && fresh->inbox.next(r, 30000) && r.type() == msg_hello;
    // Needed on success too: while a hold is open, this side would not see end of file when the
    // host dies, and a call would wait forever.
    drop_fifos(name, holds);
    if (!ok) {
        error = "the bridge host did not open a connection" + log_tail();
        return nullptr;
    }
    c = fresh;
    return c;
}

// Makes a BridgeError pending, unless one already is.
void throw_bridge_error(JNIEnv* env, const std::string& text)
{
    // Three cases: with nothing pending a new error is thrown; a pending exception of another
    // class is replaced; a pending BridgeError is thrown again, so the text of the first fault
    // survives while nested calls unwind.
    if (jthrowable pending = env->ExceptionOccurred()) {
        env->ExceptionClear(); // no other JNI call while it is pending
        bool ours = env->IsInstanceOf(pending, bridge_error_class);
        if (ours)
            env->Throw(pending);
        env->DeleteLocalRef(pending);
        if (ours)
            return;
    }
    env->ThrowNew(bridge_error_class, text.c_str());
}

// Takes host_lock, so it must not be called with the lock held. The FIFO can close a moment before
// the process can be collected, hence the wait of up to 5 seconds for a real exit status.
std::string host_gone_text()
{
    std::lock_guard<std::mutex> hold(host_lock);
    if (host_ended(5000))
        return "the bridge host ended (" + status_text(host_status) + ")" + log_tail();
    return "the bridge host closed the connection" + log_tail();
}

// ---- running the DLL's JNI calls on the real JNIEnv

ffi_type* ffi_type_of(char c)
{
    // jboolean and jchar are unsigned in JNI, the other integer types signed; libffi widens values
    // according to this choice.
    switch (c) {
    case 'Z': return &ffi_type_uint8;
    case 'B': return &ffi_type_sint8;
    case 'C': return &ffi_type_uint16;
    case 'S': return &ffi_type_sint16;
    case 'I': return &ffi_type_sint32;
    case 'J': return &ffi_type_sint64;
    case 'F': return &ffi_type_float;
    case 'D': return &ffi_type_double;
    case 'V': return &ffi_type_void;
    default: return &ffi_type_pointer; // L, u, a
    }
}

// cif keeps a pointer to the data of types, so the two live together in a static table indexed by
// JNI slot.
struct JniCall {
    bool ready = false;
    std::vector<ffi_type*> types;
    ffi_cif cif;
};
JniCall jni_calls[slot_count];

void prepare_jni_calls()
{
    // Only these two categories can be called from a signature alone; the others move buffers and
    // are written out in serve_jni. In sig the first letter is the result and the rest are the
    // parameters after JNIEnv*: "IL" gives two pointer parameters and a 32-bit signed result. Runs
    // once, since types is only appended to.
    for (size_t slot = first_slot; slot < slot_count; ++slot) {
        const Function* f = function_at(slot);
        if (f->category != plain && f->category != call)
            continue;
        JniCall& c = jni_calls[slot];
        c.types.push_back(&ffi_type_pointer);
        for (const char* a = f->sig + 1; *a; ++a)
            c.types.push_back(ffi_type_of(*a));
        c.ready = ffi_prep_cif(&c.cif, FFI_DEFAULT_ABI, static_cast<unsigned>(c.types.size()),
                               ffi_type_of(f->sig[0]), c.types.data()) == FFI_OK;
    }
}

void* jni_function(JNIEnv* env, size_t slot)
{
    // A JNIEnv points to a table that consists of pointers only, so a slot number is simply an
    // index into it.
    return reinterpret_cast<void* const*>(env->functions)[slot];
}

// Keeps the exact bits and leaves the unused bytes zero. T must not be larger than 8 bytes.
template <class T>
uint64_t bits_of(T v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}

// A 64-bit word from a value of the type code, in the form the host expects.
uint64_t word_of(char code, const void* p)
{
    // Signed types are sign-extended and unsigned ones zero-extended: a byte of -1 becomes
    // 0xffffffffffffffff, a char of 0xffff stays 0xffff. A float travels as its bit pattern, 1.0f
    // as 0x3f800000, and is not converted to a number.
    switch (code) {
    case 'Z': return *static_cast<const uint8_t*>(p);
    case 'B': return static_cast<uint64_t>(static_cast<int64_t>(*static_cast<const int8_t*>(p)));
    case 'C': return *static_cast<const uint16_t*>(p);
    case 'S': return static_cast<uint64_t>(static_cast<int64_t>(*static_cast<const int16_t*>(p)));
    case 'I': return static_cast<uint64_t>(static_cast<int64_t>(*static_cast<const int32_t*>(p)));
    case 'F': return *static_cast<const uint32_t*>(p);
    case 'V': return 0;
    default: return *static_cast<const uint64_t*>(p); // J D L
    }
}

uint64_t word_of_ffi_result(char code, const void* ret)
{
    // libffi stores an integer result narrower than ffi_arg as a whole ffi_arg, so it is read at
    // that size and then cut to its type. Results of the other types are stored at their own size
    // and go to word_of.
    ffi_arg v;
    switch (code) {
    case 'Z': std::memcpy(&v, ret, sizeof v); return static_cast<uint8_t>(v);
    case 'B': std::memcpy(&v, ret, sizeof v); return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(v)));
    case 'C': std::memcpy(&v, ret, sizeof v); return static_cast<uint16_t>(v);
    case 'S': std::memcpy(&v, ret, sizeof v); return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(v)));
    case 'I': std::memcpy(&v, ret, sizeof v); return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
    default: return word_of(code, ret);
    }
}

jvalue jvalue_of(char code, uint64_t w)
{
    jvalue v;
    // Clears the bytes of the union that a narrow member leaves untouched.
    std::memset(&v, 0, sizeof v);
    switch (code) {
    case 'Z': v.z = static_cast<jboolean>(w); break;
    case 'B': v.b = static_cast<jbyte>(w); break;
    case 'C': v.c = static_cast<jchar>(w); break;
    case 'S': v.s = static_cast<jshort>(w); break;
    case 'I': v.i = static_cast<jint>(w); break;
    case 'F': { uint32_t b = static_cast<uint32_t>(w); std::memcpy(&v.f, &b, 4); break; }
    default: std::memcpy(&v, &w, 8); break;
    }
    return v;
}

// Parameter codes of a method; keeps an exception already pending.
std::string parameter_codes(JNIEnv* env, jmethodID mid, jobject holder, bool is_static, bool by_object)
{
    // Reflection and Java calls are not allowed with an exception pending, so it is set aside here
    // and thrown again at the end. A failure in between is cleared and shows only as empty codes.
    jthrowable pending = env->ExceptionOccurred();
    if (pending)
        env->ExceptionClear();
    // With by_object the holder is an instance and its class is a new local reference, deleted
    // below; otherwise the holder is the class itself and still belongs to the caller.
    jclass cls = by_object ? env->GetObjectClass(holder) : static_cast<jclass>(holder);
    std::string codes;
    jobject method = cls ? env->ToReflectedMethod(cls, mid, is_static) : nullptr;
    if (method) {
        auto text = static_cast<jstring>(env->CallStaticObjectMethod(bridge_class, codes_method, method));
        if (env->ExceptionCheck())
            text = nullptr;
        if (text) {
            const char* p = env->GetStringUTFChars(text, nullptr);
            codes = p ? p : "";
            env->ReleaseStringUTFChars(text, p);
            env->DeleteLocalRef(text);
        }
        env->DeleteLocalRef(method);
    }
    if (env->ExceptionCheck())
        env->ExceptionClear();
    if (by_object && cls)
        env->DeleteLocalRef(cls);
    if (pending) {
        env->Throw(pending);
        env->DeleteLocalRef(pending);
    }
    return codes;
}

// The native call now running on this thread: the sizes of its array and
// string arguments, measured before the first critical region opens. Inside
// one the VM allows no other JNI function, so a second region held at the
// same time (a copy between two arrays) takes its size from here.
//
// It also counts the local references the call made, against what it
// ensured: the JVM's own -Xcheck:jni count of them differs between versions
// (some print nothing at all), so the rig keeps one of its own.
struct LocalFrame {
    size_t capacity;        // references the frame may hold
    std::set<uint64_t> live; // made in it and not deleted
};

struct CallFrame {
    const Binding* binding;
    const std::vector<uint64_t>* words; // receiver, then the arguments
    bool measured = false;
    // Filled by measure_arguments. An entry goes when its handle is deleted, because the VM may
    // give the same handle to another object.
    std::vector<std::pair<uint64_t, size_t>> bytes; // handle, size
    // A native may hold 16 local references without asking for more.
    std::vector<LocalFrame> locals{LocalFrame{16, {}}};
    bool locals_reported = false;
    // The Java call whose exception the native has not checked yet. Each
    // misuse is reported once a native call.
    const Function* unchecked = nullptr;
    bool unchecked_reported = false, critical_reported = false;
};
// Points to a CallFrame on the stack of on_native, which puts the outer one back when a nested
// call ends. It is null while no bridged native runs on the thread.
thread_local CallFrame* current_call;
// Counts Get*Critical calls that returned memory and are not released yet, for the thread as a
// whole and not for one native call.
thread_local int open_criticals;

bool is_slot(const Function* f, std::initializer_list<size_t> slots)
{
    for (size_t slot : slots)
        if (f->slot == slot)
            return true;
    return false;
}

// The functions JNI allows while an exception may be pending.
bool allowed_with_exception(const Function* f)
{
    // Every release is listed because a native must be able to give memory back while an exception
    // is pending.
    switch (f->category) {
    case elements_release:
    case critical_release:
    case string_chars_release:
    case string_utf_release:
    case string_critical_release:
        return true;
    default:
        return is_slot(f, {NUV_SLOT(ExceptionOccurred), NUV_SLOT(ExceptionDescribe), NUV_SLOT(ExceptionClear),
                           NUV_SLOT(ExceptionCheck), NUV_SLOT(DeleteLocalRef), NUV_SLOT(DeleteGlobalRef),
                           NUV_SLOT(DeleteWeakGlobalRef), NUV_SLOT(MonitorExit), NUV_SLOT(PushLocalFrame),
                           NUV_SLOT(PopLocalFrame)});
    }
}

// The JVM's -Xcheck:jni warns of both misuses below, in these words, but
// what it prints is its version's choice: the bridge, which sees every call,
// reports them itself in the same form, which the Java tests fail on.
void check_order(CallFrame& frame, const Function* f)
{
    // Runs before the requested function, so a report names the call that broke the rule, and
    // frame.unchecked still describes the calls before it.
    const char* native = export_names[frame.binding->export_index].c_str();
    bool critical = f->category == critical_get || f->category == critical_release
                 || f->category == string_critical || f->category == string_critical_release;
    // The critical functions themselves are left out, since critical regions may be nested or
    // overlap.
    if (open_criticals > 0 && !critical && !frame.critical_reported) {
        frame.critical_reported = true;
        fprintf(stderr, "Warning: Calling other JNI functions in the scope of Get/ReleasePrimitiveArrayCritical or "
                        "Get/ReleaseStringCritical: %s in %s (counted by the JVM bridge)\n", f->name, native);
        fflush(stderr);
    }
    if (frame.unchecked && !allowed_with_exception(f) && !frame.unchecked_reported) {
        frame.unchecked_reported = true;
        fprintf(stderr, "WARNING in native method: JNI call made without checking exceptions when required to from %s: "
                        "%s in %s (counted by the JVM bridge)\n", frame.unchecked->name, f->name, native);
        fflush(stderr);
    }
    // A Java call arms the check and one of the four exception functions disarms it; any other
    // function leaves it as it is. A Java call followed directly by a second one is therefore
    // reported, with the first named as the origin.
    if (f->category == call)
        frame.unchecked = f;
    else if (is_slot(f, {NUV_SLOT(ExceptionOccurred), NUV_SLOT(ExceptionCheck), NUV_SLOT(ExceptionClear),
                         NUV_SLOT(ExceptionDescribe)}))
        frame.unchecked = nullptr;
}

// Whether a JNI function's non-null result is a new local reference.
bool makes_local(const Function* f)
{
    if (f->category == new_string)
        return true;
    if (f->category != plain && f->category != call)
        return false;
    // 'L' stands for any pointer-sized result, including method and field identifiers, so the ones
    // that are not local references have to be listed below.
    if (f->sig[0] != 'L')
        return false;
    // Identifiers and global references, and PopLocalFrame's result, which
    // is counted in the frame it lands in.
    return !is_slot(f, {NUV_SLOT(GetMethodID), NUV_SLOT(GetStaticMethodID), NUV_SLOT(GetFieldID),
                        NUV_SLOT(GetStaticFieldID), NUV_SLOT(FromReflectedMethod), NUV_SLOT(FromReflectedField),
                        NUV_SLOT(NewGlobalRef), NUV_SLOT(NewWeakGlobalRef), NUV_SLOT(PopLocalFrame)});
}

// Once per native call, in the form the Java tests fail on.
void report_locals(const CallFrame& frame, const Function* f)
{
    const LocalFrame& top = frame.locals.back();
    fprintf(stderr, "WARNING: JNI local refs: %zu, exceeds capacity: %zu in %s at %s (counted by the JVM bridge)\n",
            top.live.size(), top.capacity, export_names[frame.binding->export_index].c_str(), f->name);
    fflush(stderr);
}

void add_local(CallFrame& frame, const Function* f, uint64_t handle)
{
    // A null result holds no reference and takes no room.
    if (!handle)
        return;
    LocalFrame& top = frame.locals.back();
    top.live.insert(handle);
    // With the initial capacity of 16 the 17th live reference triggers the report; later ones in
    // the same native call stay silent.
    if (top.live.size() > top.capacity && !frame.locals_reported) {
        frame.locals_reported = true;
        report_locals(frame, f);
    }
}

// The count after a JNI function of the call ran: slot as requested,
// first its first argument, result its result.
void count_locals(CallFrame& frame, const Function* f, uint64_t first, uint64_t result)
{
    std::vector<LocalFrame>& locals = frame.locals;
    if (f->slot == NUV_SLOT(DeleteLocalRef)) {
        // Searches from the innermost frame outwards, since a native may delete a reference made
        // before its last PushLocalFrame. A handle found in no frame, such as an argument of the
        // call, changes nothing.
        for (auto it = locals.rbegin(); it != locals.rend(); ++it)
            if (it->live.erase(first))
                break;
    } else if (f->slot == NUV_SLOT(EnsureLocalCapacity)) {
        auto wanted = static_cast<int32_t>(first);
        // Zero means success. The request is for that many further references, so with 10 live and
        // 20 wanted the capacity becomes 30; max keeps a small request from lowering it.
        if (static_cast<int32_t>(result) == 0 && wanted > 0)
            locals.back().capacity = std::max(locals.back().capacity, locals.back().live.size() + static_cast<size_t>(wanted));
    } else if (f->slot == NUV_SLOT(PushLocalFrame)) {
        auto wanted = static_cast<int32_t>(first);
        // The new frame starts empty, with its own capacity, and the count of the frame below
        // rests until the pop.
        if (static_cast<int32_t>(result) == 0)
            locals.push_back(LocalFrame{wanted > 0 ? static_cast<size_t>(wanted) : 0, {}});
    } else if (f->slot == NUV_SLOT(PopLocalFrame)) {
        // The first frame is never removed, because the other branches use locals.back() without a
        // check. The result is added after the pop and so counts in the outer frame.
        if (locals.size() > 1)
            locals.pop_back();
        add_local(frame, f, result);
    } else if (makes_local(f)) {
        add_local(frame, f, result);
    }
}

// VM memory this thread's Get functions handed to the host, by the VM's
// pointer: a release must name one of them, from the matching Get
// function, with the bytes it was given. Anything else
// is a message this side did not ask for, and the VM is never handed it.
struct HandedOut {
    // The size sent to the host; data that comes back with a release must have exactly this size.
    size_t bytes;
    Category category; // of the Get function
    size_t slot;
    int count; // a critical region may hand out the same memory twice
};
thread_local std::map<uint64_t, HandedOut> handed_out;

std::string hex(uint64_t v)
{
    char text[24];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// The Get a release pairs with; a fault text when the host names memory
// this thread never handed out, or hands it back to the wrong function.
std::string check_release(const Function* f, size_t slot, Category get, uint64_t vm, HandedOut& found)
{
    // Changes nothing in the map; the caller removes the entry with take_back. found is a copy, so
    // it stays valid after that.
    auto it = handed_out.find(vm);
    std::string name = f->name;
    if (it == handed_out.end())
        return name + " of " + hex(vm) + ", which no Get function of this thread handed out";
    const HandedOut& h = it->second;
    // In the JNI table the eight Get<Type>ArrayElements slots are followed by the eight Release
    // slots in the same order of types, so a pair lies 8 apart: 187 for int is released by 195.
    // The other categories are matched by category alone.
    if (h.category != get || (get == elements_get && h.slot + 8 != slot))
        return name + " of memory from " + function_at(h.slot)->name;
    found = h;
    return std::string();
}

void hand_out(uint64_t vm, size_t bytes, Category category, size_t slot)
{
    if (!vm)
        return;
    auto it = handed_out.find(vm);
    // The same memory handed out again under the same terms only raises the count. In any other
    // case the entry is written anew with a count of 1.
    if (it != handed_out.end() && it->second.category == category && it->second.slot == slot
        && it->second.bytes == bytes)
        ++it->second.count;
    else
        handed_out[vm] = HandedOut{bytes, category, slot, 1};
}

void take_back(uint64_t vm)
{
    auto it = handed_out.find(vm);
    // Memory handed out twice needs two releases: the count goes from 2 to 1, and the second one
    // removes the entry.
    if (it != handed_out.end() && --it->second.count <= 0)
        handed_out.erase(it);
}

void measure_arguments(JNIEnv* env, CallFrame* frame)
{
    // Set first, so the arguments are measured at most once in a native call.
    frame->measured = true;
    const std::string& held = frame->binding->held;
    for (size_t i = 0; i < held.size(); ++i) {
        // words starts with the receiver, which held leaves out, hence the + 1. Null arguments are
        // skipped; a String of 3 characters is noted as 6 bytes.
        uint64_t handle = (*frame->words)[i + 1];
        if (held[i] == ' ' || !handle)
            continue;
        size_t n = held[i] == 's' ? static_cast<size_t>(env->GetStringLength(reinterpret_cast<jstring>(handle))) * 2
                                  : static_cast<size_t>(env->GetArrayLength(reinterpret_cast<jarray>(handle)))
                                        * element_size(held[i]);
        frame->bytes.emplace_back(handle, n);
    }
}

// Bytes of the array or string a Get*Critical is about to hold.
size_t critical_bytes(JNIEnv* env, jobject target, bool is_string)
{
    CallFrame* frame = current_call;
    // This is the last moment before the region opens when the VM still allows the length calls,
    // so all arguments are measured now, not just target.
    if (frame && open_criticals == 0 && !frame->measured)
        measure_arguments(env, frame);
    // Inside an open region the size is looked up by handle, without a JNI call. An object that
    // was not an argument of this native is not in the list and goes on to the calls below.
    if (frame && open_criticals > 0)
        for (auto& b : frame->bytes)
            if (b.first == bits_of(target))
                return b.second;
    if (is_string)
        return static_cast<size_t>(env->GetStringLength(static_cast<jstring>(target))) * 2;
    jsize len = env->GetArrayLength(static_cast<jarray>(target));
    jint size = env->CallStaticIntMethod(bridge_class, element_size_method, target);
    if (env->ExceptionCheck())
        size = 0;
    return static_cast<size_t>(len) * static_cast<size_t>(size);
}

// Runs one JNI request of the host on this thread's JNIEnv and writes its
// reply. Every pointer and length the VM is given comes from this side or
// is checked against the message it came in: a request that is malformed,
// names memory this thread did not hand out, or claims more bytes than it
// carries is refused with a fault text (the call then ends with a
// BridgeError) and the VM never sees it.
std::string serve_jni(JNIEnv* env, Reader& r, Writer& out)
{
    uint64_t slot = r.word();
    // Not a JNI function but a question of the host's own: it needs the parameter types of a
    // method to pack the arguments of a call. It is answered before function_at sees the number.
    if (slot == codes_request) {
        auto mid = reinterpret_cast<jmethodID>(r.word());
        auto holder = reinterpret_cast<jobject>(r.word());
        bool is_static = r.word() != 0;
        bool by_object = r.word() != 0;
        if (!r.whole())
            return "a malformed parameter codes request";
        out.text(parameter_codes(env, mid, holder, is_static, by_object));
        return std::string();
    }
    const Function* f = function_at(slot);
    if (!f || f->category == unsupported)
        return "a request for JNI slot " + std::to_string(slot) + ", which the bridge does not serve";
    if (current_call)
        check_order(*current_call, f);
    const std::string malformed = std::string("a malformed request for JNI ") + f->name;
    void* fn = jni_function(env, slot);
    switch (f->category) {
    case plain:
    case call: {
        const char* args = f->sig + 1;
        size_t n = std::strlen(args);
        // ffi_call takes pointers to the values, so values[i] points to words[i]. Both have their
        // final size from the start, since growing words would leave those pointers dangling.
        std::vector<uint64_t> words(n + 1);
        std::vector<void*> values(n + 1);
        std::vector<jvalue> jargs;
        words[0] = bits_of(env);
        values[0] = &words[0];
        for (size_t i = 0; i < n; ++i) {
            if (args[i] == 'u') {
                size_t len = 0;
                const char* text = r.blob(&len);
                // A null text is passed on as null. Any other must end in a NUL, because the VM
                // reads until it finds one.
                if (text && (len == 0 || text[len - 1] != 0))
                    return malformed + ": a text without its terminating NUL";
                words[i + 1] = bits_of(text);
            } else if (args[i] == 'a') {
                // The codes come first and then 8 bytes for each parameter, so codes "IL" must be
                // followed by exactly 16 bytes.
                std::string codes = r.text();
                size_t bytes = 0;
                const char* data = r.blob(&bytes);
                // The VM reads as many jvalues as the method has parameters;
                // the codes came from this side for that method.
                if (bytes != codes.size() * 8 || (!data && !codes.empty()))
                    return malformed + ": " + std::to_string(bytes) + " bytes of arguments for "
                         + std::to_string(codes.size()) + " parameters";
                // Room for everything at once keeps the array in place, as its address goes into
                // words. The extra empty element gives even a method without parameters a valid
                // address.
                jargs.reserve(codes.size() + 1);
                for (size_t k = 0; k < codes.size(); ++k) {
                    uint64_t w;
                    std::memcpy(&w, data + k * 8, 8);
                    jargs.push_back(jvalue_of(codes[k], w));
                }
                jargs.push_back(jvalue{});
                words[i + 1] = bits_of(jargs.data());
            } else {
                words[i + 1] = r.word();
            }
            values[i + 1] = &words[i + 1];
        }
        // Checked after the last read and before the call, so a message that is too short never
        // reaches the VM.
        if (!r.whole())
            return malformed;
        if (!jni_calls[slot].ready)
            return std::string("no call form for JNI ") + f->name;
        // The measured size is dropped before the deletion, while words[1] still names the old
        // object.
        if (slot == NUV_SLOT(DeleteLocalRef) && current_call) {
            // The handle may come back for another object.
            auto& held = current_call->bytes;
            for (auto it = held.begin(); it != held.end();)
                it = it->first == words[1] ? held.erase(it) : it + 1;
        }
        // libffi may write a whole ffi_arg even for a narrow result, so the space is not cut to
        // the result type.
        uint64_t ret[2] = {0, 0};
        ffi_call(&jni_calls[slot].cif, FFI_FN(fn), ret, values.data());
        uint64_t result = word_of_ffi_result(f->sig[0], ret);
        // Functions without parameters pass 0 as the first argument, since words then holds only
        // the JNIEnv.
        if (current_call)
            count_locals(*current_call, f, n ? words[1] : 0, result);
        out.word(result);
        return std::string();
    }
    case elements_get: {
        auto array = reinterpret_cast<jarray>(r.word());
        if (!r.whole())
            return malformed;
        jsize len = env->GetArrayLength(array);
        // The Get<Type>ArrayElements functions differ only in their pointer types, so one generic
        // form calls them all; the element letter supplies the size.
        auto get = reinterpret_cast<void*(JNICALL*)(JNIEnv*, jarray, jboolean*)>(fn);
        void* p = get(env, array, nullptr);
        size_t bytes = p ? static_cast<size_t>(len) * element_size(f->element) : 0;
        hand_out(bits_of(p), bytes, f->category, slot);
        out.word(bits_of(p));
        out.blob(p, bytes);
        return std::string();
    }
    case critical_get: {
        auto array = reinterpret_cast<jarray>(r.word());
        if (!r.whole())
            return malformed;
        // Must come before the Get: once the region is open, asking for the length would break the
        // rule that check_order watches.
        size_t n = critical_bytes(env, array, false);
        void* p = env->GetPrimitiveArrayCritical(array, nullptr);
        if (p)
            ++open_criticals;
        hand_out(bits_of(p), p ? n : 0, f->category, slot);
        out.word(bits_of(p));
        out.blob(p, p ? n : 0);
        return std::string();
    }
    case elements_release:
    case critical_release: {
        auto array = reinterpret_cast<jarray>(r.word());
        uint64_t vm = r.word();
        auto mode = static_cast<jint>(r.word());
        size_t n = 0;
        const char* data = r.blob(&n);
        if (!r.whole())
            return malformed;
        HandedOut h;
        Category get = f->category == elements_release ? elements_get : critical_get;
        std::string fault = check_release(f, slot, get, vm, h);
        if (!fault.empty())
            return fault;
        // The size has to match exactly, since it bounds the copy into the VM's memory below. A
        // release without data skips both the test and the copy.
        if (data && n != h.bytes)
            return std::string(f->name) + " carries " + std::to_string(n) + " bytes back for " + std::to_string(h.bytes);
        // The host worked on its own copy, so its changes go into the VM's memory before the
        // release, which may copy them to the array and end the life of that memory.
        if (data && n)
            std::memcpy(reinterpret_cast<void*>(vm), data, n);
        auto release = reinterpret_cast<void(JNICALL*)(JNIEnv*, jarray, void*, jint)>(fn);
        release(env, array, reinterpret_cast<void*>(vm), mode);
        if (f->category == critical_release) {
            take_back(vm); // whatever the mode, as in the VM
            if (open_criticals > 0)
                --open_criticals;
        } else if (mode != JNI_COMMIT) {
            // JNI_COMMIT copies back but leaves the memory with the native, so the record stays
            // for the final release.
            take_back(vm);
        }
        out.word(0);
        return std::string();
    }
    case string_chars:
    case string_critical: {
        auto str = reinterpret_cast<jstring>(r.word());
        if (!r.whole())
            return malformed;
        bool critical = f->category == string_critical;
        // Strings are measured in UTF-16 units of 2 bytes, and no terminator is sent, as JNI does
        // not promise one for these functions.
        size_t n = critical ? critical_bytes(env, str, true) : static_cast<size_t>(env->GetStringLength(str)) * 2;
        const jchar* p = critical ? env->GetStringCritical(str, nullptr) : env->GetStringChars(str, nullptr);
        if (p && critical)
            ++open_criticals;
        hand_out(bits_of(p), p ? n : 0, f->category, slot);
        out.word(bits_of(p));
        out.blob(p, p ? n : 0);
        return std::string();
    }
    case string_utf: {
        auto str = reinterpret_cast<jstring>(r.word());
        if (!r.whole())
            return malformed;
        const char* p = env->GetStringUTFChars(str, nullptr);
        // The NUL is sent along. Modified UTF-8 encodes a zero character in two bytes, so strlen
        // does find the real end.
        size_t n = p ? std::strlen(p) + 1 : 0;
        hand_out(bits_of(p), n, f->category, slot);
        out.word(bits_of(p));
        out.blob(p, n);
        return std::string();
    }
    case string_chars_release:
    case string_utf_release:
    case string_critical_release: {
        auto str = reinterpret_cast<jstring>(r.word());
        uint64_t vm = r.word();
        if (!r.whole())
            return malformed;
        // Each string release accepts only memory from its own Get function, so the category is
        // translated before the lookup.
        Category get = f->category == string_chars_release ? string_chars
                     : f->category == string_utf_release ? string_utf : string_critical;
        HandedOut h;
        std::string fault = check_release(f, slot, get, vm, h);
        if (!fault.empty())
            return fault;
        take_back(vm);
        auto release = reinterpret_cast<void(JNICALL*)(JNIEnv*, jstring, void*)>(fn);
        release(env, str, reinterpret_cast<void*>(vm));
        if (f->category == string_critical_release && open_criticals > 0)
            --open_criticals;
        out.word(0);
        return std::string();
    }
    case region_get:
    case string_region:
    case string_utf_region: {
        auto target = reinterpret_cast<jobject>(r.word());
        auto start = static_cast<jsize>(r.word());
        auto len = static_cast<jsize>(r.word());
        if (!r.whole())
            return malformed;
        // One UTF-16 unit takes at most 3 bytes in modified UTF-8.
        size_t unit = f->category == region_get ? element_size(f->element)
                    : f->category == string_region ? 2 : 3;
        // A length beyond the whole array or string can only fail the VM's
        // bounds check, which writes nothing: no buffer for it, or a wild
        // length would ask for gigabytes here instead of an exception.
        jsize whole = f->category == region_get ? env->GetArrayLength(static_cast<jarray>(target))
                                                : env->GetStringLength(static_cast<jstring>(target));
        // For string_utf_region a len of 4 in a string of 10 gives 12 bytes of room. A len of 0, a
        // negative one or one above 10 gives none.
        size_t room = len > 0 && len <= whole ? static_cast<size_t>(len) * unit : 0;
        // The extra zero byte ends the text that strlen measures below, and it keeps buf.data()
        // valid when there is no room.
        std::vector<char> buf(room + 1, 0);
        auto get = reinterpret_cast<void(JNICALL*)(JNIEnv*, jobject, jsize, jsize, void*)>(fn);
        get(env, target, start, len, buf.data());
        // The exception stays pending for the native to find, and the host gets an empty blob
        // instead of data.
        if (env->ExceptionCheck())
            out.blob(nullptr, 0);
        else if (f->category == string_utf_region)
            out.blob(buf.data(), std::strlen(buf.data()) + 1);
        else
            out.blob(buf.data(), room);
        return std::string();
    }
    case region_set: {
        auto array = reinterpret_cast<jarray>(r.word());
        // Not checked here: the VM tests start and len against the array and throws when they do
        // not fit.
        auto start = static_cast<jsize>(r.word());
        auto len = static_cast<jsize>(r.word());
        size_t n = 0;
        const char* data = r.blob(&n);
        if (!r.whole())
            return malformed;
        // The VM reads len elements from the buffer when the range fits.
        size_t wanted = len > 0 ? static_cast<size_t>(len) * element_size(f->element) : 0;
        // Without this the VM would read past the message. A len of 3 on an int array needs 12
        // bytes, and a len of zero or below must come with none.
        if (n != wanted)
            return std::string(f->name) + " of " + std::to_string(len) + " elements carries " + std::to_string(n) + " bytes";
        // Gives the VM a real address when there are no elements to copy.
        char dummy[8] = {};
        auto set = reinterpret_cast<void(JNICALL*)(JNIEnv*, jarray, jsize, jsize, const void*)>(fn);
        set(env, array, start, len, data && n ? data : dummy);
        out.word(0);
        return std::string();
    }
    case new_string: {
        size_t n = 0;
        const char* units = r.blob(&n);
        auto len = static_cast<jsize>(r.word());
        if (!r.whole())
            return malformed;
        // From here on a positive len has exactly two bytes of data for each unit.
        if (len > 0 && (!units || n != static_cast<size_t>(len) * 2))
            return "NewString of " + std::to_string(len) + " units carries " + std::to_string(n) + " bytes";
        jchar none = 0;
        // An empty string may arrive without data; the VM is then given the address of one zero
        // unit instead of null.
        const jchar* p = units && n ? reinterpret_cast<const jchar*>(units) : (len <= 0 ? &none : nullptr);
        jstring made = env->NewString(p, len);
        // new_string does not pass through the generic branch above, so its reference is counted
        // here.
        if (current_call)
            count_locals(*current_call, f, 0, bits_of(made));
        out.word(bits_of(made));
        return std::string();
    }
    case unsupported:
        break;
    }
    return malformed;
}

// ---- forwarding a native call to the DLL

bool forward(JNIEnv* env, Binding* b, const std::vector<uint64_t>& words, uint64_t* result)
{
    std::string error;
    // This copy of the pointer keeps the Connection alive while the call runs, even if a nested
    // call replaces the thread's own.
    std::shared_ptr<Connection> c = connection(error);
    if (!c) {
        throw_bridge_error(env, b->method + ": " + error);
        return false;
    }
    Writer w(msg_call);
    // The message holds the export index, the number of words, the words with the receiver first,
    // and the result letter.
    w.word(b->export_index);
    w.word(words.size());
    for (uint64_t v : words)
        w.word(v);
    w.word(static_cast<uint64_t>(b->result));
    const std::string& native = export_names[b->export_index];
    if (!send_all(c->to, w.done())) {
        c->dead = true;
        throw_bridge_error(env, native + ": " + host_gone_text());
        return false;
    }
    // The thread stays here and serves the host until the result comes. Serving a request may run
    // Java code that enters another native, which runs its own forward on this connection and ends
    // before this loop goes on.
    for (;;) {
        Reader r;
        // dead is looked at first because a nested call may have closed the descriptor. The read
        // itself has no timeout, since a native may run as long as it likes.
        if (c->dead || !c->inbox.next(r)) {
            bool was_dead = c->dead;
            c->dead = true;
            throw_bridge_error(env, native + ": " + (was_dead ? std::string("the bridge connection failed in a nested call") : host_gone_text()));
            return false;
        }
        switch (r.type()) {
        case msg_result:
            *result = r.word();
            if (!r.whole()) {
                c->dead = true;
                c->drop();
                throw_bridge_error(env, native + ": bridge protocol: a malformed result");
                return false;
            }
            return true;
        case msg_jni: {
            Writer out(msg_reply);
            std::string fault = serve_jni(env, r, out);
            if (!fault.empty()) {
                // The host's thread waits for a reply that will not come:
                // the connection goes, and the next call opens a new one.
                c->dead = true;
                c->drop();
                throw_bridge_error(env, native + ": bridge protocol: " + fault);
                return false;
            }
            // While serve_jni ran, a nested call may have ended the connection; the reply is then
            // dropped and the top of the loop reports it.
            if (!c->dead && !send_all(c->to, out.done())) {
                c->dead = true;
                throw_bridge_error(env, native + ": " + host_gone_text());
                return false;
            }
            break;
        }
        case msg_fatal:
            c->dead = true;
            throw_bridge_error(env, native + ": " + r.text());
            return false;
        default:
            c->dead = true;
            throw_bridge_error(env, native + ": bridge protocol: unexpected message " + std::to_string(r.type()));
            return false;
        }
    }
}

// libffi calls this with one pointer for each argument: args[0] leads to the JNIEnv*, args[1] to
// the receiver or class, and parameter i to args[i + 2].
void on_native(ffi_cif*, void* ret, void** args, void* user)
{
    auto* b = static_cast<Binding*>(user);
    JNIEnv* env = *static_cast<JNIEnv**>(args[0]);
    std::vector<uint64_t> words;
    words.reserve(b->kinds.size() + 1);
    words.push_back(word_of('L', args[1]));
    for (size_t i = 0; i < b->kinds.size(); ++i)
        words.push_back(word_of(b->kinds[i], args[i + 2]));
    uint64_t r = 0;
    // Lives on this stack for the length of the call. The remaining members keep their defaults,
    // among them the first local frame with room for 16.
    CallFrame frame{b, &words, false, {}};
    CallFrame* outer = current_call;
    current_call = &frame;
    // On failure r stays 0 and an exception is pending, so the value returned below has no meaning
    // to Java.
    forward(env, b, words, &r);
    current_call = outer;
    switch (b->result) {
    case 'V': return;
    case 'Z': case 'B': case 'C': case 'S': case 'I': {
        // libffi expects a narrow integer result as a whole ffi_arg. Only the bits of the result
        // type count, so each case cuts the word and extends it again: 0xff as 'B' becomes -1, and
        // 0x1ff as 'C' stays 511.
        auto v = static_cast<ffi_arg>(static_cast<int64_t>(r));
        if (b->result == 'Z') v = static_cast<ffi_arg>(r & 0xff);
        if (b->result == 'C') v = static_cast<ffi_arg>(r & 0xffff);
        if (b->result == 'B') v = static_cast<ffi_arg>(static_cast<int64_t>(static_cast<int8_t>(r)));
        if (b->result == 'S') v = static_cast<ffi_arg>(static_cast<int64_t>(static_cast<int16_t>(r)));
        if (b->result == 'I') v = static_cast<ffi_arg>(static_cast<int64_t>(static_cast<int32_t>(r)));
        std::memcpy(ret, &v, sizeof v);
        return;
    }
    case 'F': { uint32_t bits = static_cast<uint32_t>(r); std::memcpy(ret, &bits, 4); return; }
    default: std::memcpy(ret, &r, 8); return; // J D L
    }
}

// "(ILjava/lang/String;[I)V" -> kinds "ILL", result 'V'.
// held gets, per parameter, the element letter of a one-dimensional
// primitive array, 's' for a String, ' ' for anything else.
bool parse_signature(const std::string& sig, std::string& kinds, std::string& held, char& result)
{
    // Starts after the opening parenthesis. Each parameter adds one letter to kinds and one to
    // held, so the two strings stay in step.
    size_t i = 1;
    while (i < sig.size() && sig[i] != ')') {
        char c = sig[i];
        if (c == 'L') {
            size_t end = sig.find(';', i);
            if (end == std::string::npos)
                return false;
            held += sig.compare(i, end + 1 - i, "Ljava/lang/String;") == 0 ? 's' : ' ';
            i = end + 1;
            kinds += 'L';
        } else if (c == '[') {
            size_t first = i;
            while (i < sig.size() && sig[i] == '[')
                ++i;
            // For "[I" i is one past first, so held gets 'I'. "[[I" and arrays of objects get a
            // space, because their elements are references and cannot be held by a critical Get.
            held += i == first + 1 && i < sig.size() && sig[i] != 'L' ? sig[i] : ' ';
            // For an object array i moves to the semicolon; for a primitive one it already stands
            // on the element letter. The increment below passes either.
            if (i < sig.size() && sig[i] == 'L')
                i = sig.find(';', i);
            if (i == std::string::npos)
                return false;
            ++i;
            kinds += 'L';
        } else {
            kinds += c;
            held += ' ';
            ++i;
        }
    }
    // A signature without a closing parenthesis or without a result type ends up here.
    if (i + 1 >= sig.size())
        return false;
    result = sig[i + 1] == '[' ? 'L' : sig[i + 1];
    return true;
}

std::string java_text(JNIEnv* env, jobject s)
{
    if (!s)
        return std::string();
    const char* p = env->GetStringUTFChars(static_cast<jstring>(s), nullptr);
    std::string t = p ? p : "";
    env->ReleaseStringUTFChars(static_cast<jstring>(s), p);
    return t;
}

// A property that is not set, or that the security manager refuses, gives the fallback. Clearing
// the exception matters, as the JNI calls that follow are not allowed with one pending.
std::string property(JNIEnv* env, const char* name, const std::string& fallback)
{
    jclass system = env->FindClass("java/lang/System");
    jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    jstring key = env->NewStringUTF(name);
    jobject value = env->CallStaticObjectMethod(system, get, key);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        value = nullptr;
    }
    std::string v = value ? java_text(env, value) : fallback;
    env->DeleteLocalRef(value);
    env->DeleteLocalRef(key);
    env->DeleteLocalRef(system);
    return v;
}

// Binds each native the DLL exports; the rest stay unbound.
std::string bind_natives(JNIEnv* env)
{
    jmethodID natives = env->GetStaticMethodID(bridge_class, "natives", "()[Ljava/lang/Object;");
    auto list = static_cast<jobjectArray>(env->CallStaticObjectMethod(bridge_class, natives));
    if (!list || env->ExceptionCheck())
        return "cannot list the native methods";
    std::map<std::string, uint64_t> by_name;
    for (size_t i = 0; i < export_names.size(); ++i)
        by_name[export_names[i]] = i;
    jsize n = env->GetArrayLength(list);
    // The array is flat, with five entries for each method: class, name, signature, short and long
    // export name. An incomplete group at the end is ignored.
    for (jsize i = 0; i + 5 <= n; i += 5) {
        // Five references are made for each method, so a frame per round keeps a long list from
        // using up local references. Every exit from the round pops it.
        if (env->PushLocalFrame(16) != 0)
            return "out of local references";
        auto cls = static_cast<jclass>(env->GetObjectArrayElement(list, i));
        std::string method = java_text(env, env->GetObjectArrayElement(list, i + 1));
        std::string sig = java_text(env, env->GetObjectArrayElement(list, i + 2));
        std::string short_name = java_text(env, env->GetObjectArrayElement(list, i + 3));
        std::string long_name = java_text(env, env->GetObjectArrayElement(list, i + 4));
        auto it = by_name.find(short_name);
        // The short name is tried before the long one, which carries the signature, in the order
        // the JVM itself uses to resolve natives.
        if (it == by_name.end())
            it = by_name.find(long_name);
        if (it != by_name.end()) {
            auto* b = new Binding;
            b->method = method;
            b->signature = sig;
            b->export_index = it->second;
            if (!parse_signature(sig, b->kinds, b->held, b->result)) {
                env->PopLocalFrame(nullptr);
                return "cannot read the signature " + sig;
            }
            // Two pointers come before the declared parameters: the JNIEnv* and the receiver, or
            // the class for a static method.
            b->types.push_back(&ffi_type_pointer);
            b->types.push_back(&ffi_type_pointer);
            for (char k : b->kinds)
                b->types.push_back(ffi_type_of(k));
            b->closure = static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &b->code));
            // types must be complete by now, since cif stores its address, and cif must be
            // prepared before the closure that refers to it.
            if (!b->closure
                || ffi_prep_cif(&b->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(b->types.size()),
                                ffi_type_of(b->result), b->types.data()) != FFI_OK
                || ffi_prep_closure_loc(b->closure, &b->cif, on_native, b, b->code) != FFI_OK) {
                env->PopLocalFrame(nullptr);
                return "cannot make a forwarder for " + it->first;
            }
            JNINativeMethod m = {const_cast<char*>(method.c_str()), const_cast<char*>(sig.c_str()), b->code};
            // From here a Java call of this method reaches on_native with b as user data.
            if (env->RegisterNatives(cls, &m, 1) != 0) {
                env->ExceptionClear();
                env->PopLocalFrame(nullptr);
                return "cannot bind " + it->first;
            }
            bindings.push_back(b);
        }
        env->PopLocalFrame(nullptr);
    }
    env->DeleteLocalRef(list);
    return std::string();
}

} // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK)
        return JNI_ERR;
    jclass b = env->FindClass("nuvbridge/Bridge");
    jclass e = b ? env->FindClass("nuvbridge/BridgeError") : nullptr;
    if (!b || !e) {
        env->ExceptionClear();
        fprintf(stderr, "java_nuv64 bridge: the classes nuvbridge.Bridge and nuvbridge.BridgeError are not on the class path\n");
        return JNI_ERR;
    }
    // Local references end when JNI_OnLoad returns and hold for one thread only, while these
    // classes are used later on every calling thread. The global references also keep the classes
    // loaded, and with them the method IDs below valid.
    bridge_class = static_cast<jclass>(env->NewGlobalRef(b));
    bridge_error_class = static_cast<jclass>(env->NewGlobalRef(e));
    env->DeleteLocalRef(b);
    env->DeleteLocalRef(e);
    codes_method = env->GetStaticMethodID(bridge_class, "parameterCodes", "(Ljava/lang/reflect/Executable;)Ljava/lang/String;");
    element_size_method = env->GetStaticMethodID(bridge_class, "elementSize", "(Ljava/lang/Object;)I");
    if (!codes_method || !element_size_method)
        return JNI_ERR;

    settings.dll = property(env, "nuv.bridge.dll", NUV_BRIDGE_DEFAULT_DLL);
    settings.host_exe = property(env, "nuv.bridge.host", NUV_BRIDGE_HOST_EXE);
    settings.wine_run = property(env, "nuv.bridge.winerun", NUV_BRIDGE_WINE_RUN);
    settings.prefix = property(env, "nuv.bridge.wineprefix", NUV_BRIDGE_WINEPREFIX);
    settings.timeout_seconds = std::atoi(property(env, "nuv.bridge.timeout", "180").c_str());
    // Must be done before any native is bound, because serve_jni refuses a slot whose call form is
    // not ready.
    prepare_jni_calls();

    std::string error;
    {
        // The inner block ends the lock before at_exit below takes it again; std::mutex cannot be
        // locked twice by one thread.
        std::lock_guard<std::mutex> hold(host_lock);
        if (access(settings.dll.c_str(), R_OK) != 0)
            error = "no DLL at " + settings.dll;
        else
            error = start_host();
    }
    if (error.empty()) {
        // Registered once a host runs and before binding, so the folder is removed at exit even
        // when binding fails.
        std::atexit(at_exit);
        error = bind_natives(env);
    }
    if (!error.empty()) {
        // Closing the control FIFO asks the host to end; the kill below covers one that has not
        // been collected by then. The version is returned all the same, and the pending
        // BridgeError carries the reason to Java.
        at_exit();
        if (host_pid > 0 && !host_reaped)
            kill(host_pid, SIGKILL);
        throw_bridge_error(env, "java_nuv64 bridge: " + error);
    }
    return JNI_VERSION_1_8;
}
