// The Windows half of the JVM bridge: loads a JNI DLL by path and runs its
// exports for a JVM on the Linux side. One connection and one thread per
// Java thread; the JNIEnv handed to the DLL forwards every JNI function to
// the calling Java thread's real JNIEnv over that connection.
//
// usage: nuvhost DLL DIR
// A connection is a pair of Linux FIFOs in DIR that the JVM side made:
// "control.in"/"control.out" for the host itself, "N.in"/"N.out" for the
// connection the control message msg_open names. (Wine reads and writes a
// FIFO with plain read and write calls; its sockets cost several
// wineserver round trips per call.) DIR\ready receives "ready" once the
// control FIFOs are open, or "error TEXT".
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "../protocol.h"

using namespace nuvbridge;

namespace {

HMODULE dll_module;
uintptr_t dll_begin, dll_end;
std::vector<std::string> export_names;
std::vector<void*> export_addresses;
DWORD tls_env = TLS_OUT_OF_INDEXES;

struct Connection {
    HANDLE in = INVALID_HANDLE_VALUE;  // from the JVM
    HANDLE out = INVALID_HANDLE_VALUE; // to the JVM
    std::mutex send_lock;
    bool closed = false;
    std::vector<char> received; // not yet taken from in_pos on
    size_t in_pos = 0;
};

bool send_all(Connection* c, const std::vector<char>& bytes)
{
    std::lock_guard<std::mutex> hold(c->send_lock);
    if (c->closed)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(c->out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) || n == 0) {
            c->closed = true;
            return false;
        }
        done += n;
    }
    return true;
}

// A connection reads whatever has arrived into a buffer and takes its
// messages from there.
bool fill(Connection* c, size_t need)
{
    while (c->received.size() - c->in_pos < need) {
        if (c->in_pos) {
            c->received.erase(c->received.begin(), c->received.begin() + static_cast<std::ptrdiff_t>(c->in_pos));
            c->in_pos = 0;
        }
        char buf[65536];
        DWORD got = 0;
        if (!ReadFile(c->in, buf, sizeof buf, &got, nullptr) || got == 0)
            return false;
        c->received.insert(c->received.end(), buf, buf + got);
    }
    return true;
}

bool recv_message(Connection* c, Reader& out)
{
    uint32_t len = 0;
    if (!fill(c, 4))
        return false;
    std::memcpy(&len, c->received.data() + c->in_pos, 4);
    if (len < 4 || !fill(c, 4 + static_cast<size_t>(len)))
        return false;
    auto body = c->received.begin() + static_cast<std::ptrdiff_t>(c->in_pos + 4);
    out = Reader(std::vector<char>(body, body + len));
    c->in_pos += 4 + len;
    return true;
}

// A copy in host memory of VM memory handed out by a Get function.
struct Pinned {
    uint64_t vm_pointer;
    size_t bytes;
    Category category;
    size_t slot; // of the Get function
};

// The JNIEnv the DLL sees: the function table first, then our state.
struct HostEnv {
    const JNINativeInterface_* functions;
    Connection* connection;
    DWORD owner;
    int depth = 0;
    const char* native = nullptr; // export now running, for messages
    std::map<uintptr_t, Pinned> pinned;
};

std::string format(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Sends the reason the connection is finished, unless it is already, and
// closes it: the JVM side reads the end.
void finish(Connection* c, const std::string& text)
{
    Writer w(msg_fatal);
    w.text(text);
    send_all(c, w.done());
    std::lock_guard<std::mutex> hold(c->send_lock);
    c->closed = true;
    if (c->out != INVALID_HANDLE_VALUE)
        CloseHandle(c->out);
    c->out = INVALID_HANDLE_VALUE;
}

// Reports a fault on the connection and ends the calling thread.
[[noreturn]] void fatal(HostEnv* e, const std::string& text)
{
    fprintf(stderr, "nuvhost: %s\n", text.c_str());
    fflush(stderr);
    if (e && e->connection)
        finish(e->connection, text);
    ExitThread(1);
}

std::string where(HostEnv* e)
{
    return e && e->native ? std::string(" (in native ") + e->native + ")" : std::string();
}

void handle_call(HostEnv* e, Reader& r);

// Sends a request and serves calls made back into the DLL until the reply.
Reader exchange(HostEnv* e, Writer& w)
{
    if (!send_all(e->connection, w.done()))
        ExitThread(2); // the JVM side has gone; nobody is waiting for us
    for (;;) {
        Reader r;
        if (!recv_message(e->connection, r))
            ExitThread(2);
        if (r.type() == msg_reply)
            return r;
        if (r.type() == msg_call)
            handle_call(e, r);
        else
            fatal(e, format("bridge protocol: message %u while waiting for a JNI reply", r.type()));
    }
}

std::mutex codes_lock;
std::map<uint64_t, std::string> codes_cache;

// Parameter type codes of a method, learnt from the JVM side.
std::string method_codes(HostEnv* e, uint64_t mid, uint64_t holder, bool is_static, bool by_object)
{
    {
        std::lock_guard<std::mutex> hold(codes_lock);
        auto it = codes_cache.find(mid);
        if (it != codes_cache.end())
            return it->second;
    }
    Writer w(msg_jni);
    w.word(codes_request);
    w.word(mid);
    w.word(holder);
    w.word(is_static);
    w.word(by_object);
    Reader r = exchange(e, w);
    std::string codes = r.text();
    std::lock_guard<std::mutex> hold(codes_lock);
    codes_cache[mid] = codes;
    return codes;
}

uint64_t normalise(char code, uint64_t raw)
{
    switch (code) {
    case 'Z': return raw & 0xff;
    case 'B': return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(raw)));
    case 'C': return raw & 0xffff;
    case 'S': return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(raw)));
    case 'I': return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(raw)));
    case 'F': return raw & 0xffffffffu;
    default: return raw;
    }
}

uint64_t float_bits_of_double_slot(uint64_t slot)
{
    double d;
    std::memcpy(&d, &slot, 8);
    float f = static_cast<float>(d);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

void* remember(HostEnv* e, uint64_t vm_pointer, const char* data, size_t n, size_t extra, Category cat, size_t slot)
{
    char* copy = static_cast<char*>(std::calloc(n + extra + 1, 1));
    if (!copy)
        fatal(e, "out of memory in the bridge host");
    if (n)
        std::memcpy(copy, data, n);
    e->pinned[reinterpret_cast<uintptr_t>(copy)] = Pinned{vm_pointer, n, cat, slot};
    return copy;
}

Pinned find_pinned(HostEnv* e, const Function* f, const void* p, Category get_category)
{
    auto it = e->pinned.find(reinterpret_cast<uintptr_t>(p));
    if (it == e->pinned.end() || it->second.category != get_category)
        fatal(e, format("JNI %s%s: the pointer %p was not handed out by its Get function, or was released already",
                        f->name, where(e).c_str(), p));
    return it->second;
}

void forget_pinned(HostEnv* e, const void* p)
{
    e->pinned.erase(reinterpret_cast<uintptr_t>(p));
    std::free(const_cast<void*>(p));
}

// The JNI function at slot, called by the DLL with its arguments in s
// (8-byte slots after the JNIEnv, as the Windows x64 calling convention
// lays them out in a variadic callee). Result as a 64-bit pattern; a float
// result in the low 32 bits.
uint64_t dispatch(size_t slot, JNIEnv* env, const uint64_t* s)
{
    HostEnv* e = reinterpret_cast<HostEnv*>(env);
    const Function* f = function_at(slot);
    const char* name = f ? f->name : "reserved slot";
    if (GetCurrentThreadId() != e->owner)
        fatal(e, format("JNI %s called on thread %lu, not on the thread of the native call%s; "
                        "a JNIEnv is valid only on the thread it was passed to",
                        name, GetCurrentThreadId(), where(e).c_str()));
    if (e->depth == 0)
        fatal(e, format("JNI %s called outside any native call", name));
    if (!f || f->category == unsupported)
        fatal(e, format("JNI %s%s is not supported by the test bridge", name, where(e).c_str()));

    Writer w(msg_jni);
    w.word(slot);
    switch (f->category) {
    case plain: {
        const char* args = f->sig + 1;
        for (size_t i = 0; args[i]; ++i) {
            if (args[i] == 'u') {
                const char* text = reinterpret_cast<const char*>(s[i]);
                w.blob(text, text ? std::strlen(text) + 1 : 0);
            } else {
                w.word(normalise(args[i], s[i]));
            }
        }
        return exchange(e, w).word();
    }
    case call: {
        const char* args = f->sig + 1;
        size_t fixed = std::strlen(args) - 1;
        char form = args[fixed];
        bool is_static = std::strncmp(f->name, "CallStatic", 10) == 0;
        bool is_new = std::strncmp(f->name, "NewObject", 9) == 0;
        bool nonvirtual = std::strncmp(f->name, "CallNonvirtual", 14) == 0;
        uint64_t mid = s[fixed - 1];
        uint64_t holder = nonvirtual ? s[1] : s[0];
        std::string codes = method_codes(e, mid, holder, is_static, !is_static && !is_new && !nonvirtual);
        Writer a(msg_jni);
        a.word(form == '.' ? slot + 2 : form == 'v' ? slot + 1 : slot);
        for (size_t i = 0; i < fixed; ++i)
            a.word(s[i]);
        const uint64_t* va = form == '.' ? s + fixed
                           : form == 'v' ? reinterpret_cast<const uint64_t*>(s[fixed]) : nullptr;
        const jvalue* av = form == 'a' ? reinterpret_cast<const jvalue*>(s[fixed]) : nullptr;
        std::vector<uint64_t> words;
        for (size_t k = 0; k < codes.size(); ++k) {
            uint64_t raw = 0;
            if (va)
                raw = codes[k] == 'F' ? float_bits_of_double_slot(va[k]) : va[k];
            else if (av)
                std::memcpy(&raw, &av[k], 8);
            words.push_back(normalise(codes[k], raw));
        }
        a.text(codes);
        a.blob(words.data(), words.size() * 8);
        return exchange(e, a).word();
    }
    case elements_get:
    case string_chars:
    case string_utf:
    case critical_get:
    case string_critical: {
        w.word(s[0]);
        Reader r = exchange(e, w);
        uint64_t vm = r.word();
        size_t n = 0;
        const char* data = r.blob(&n);
        if (!vm)
            return 0;
        if (auto* is_copy = reinterpret_cast<jboolean*>(s[1]))
            *is_copy = JNI_TRUE;
        return reinterpret_cast<uint64_t>(remember(e, vm, data, n, 2, f->category, slot));
    }
    case elements_release:
    case critical_release: {
        Category get = f->category == elements_release ? elements_get : critical_get;
        jint mode = static_cast<jint>(s[2]);
        const void* host = reinterpret_cast<const void*>(s[1]);
        Pinned pin = find_pinned(e, f, host, get);
        if (get == elements_get && pin.slot + 8 != slot)
            fatal(e, format("JNI %s%s: the elements came from %s", f->name, where(e).c_str(), function_at(pin.slot)->name));
        w.word(s[0]);
        w.word(pin.vm_pointer);
        w.word(normalise('I', s[2]));
        w.blob(mode == JNI_ABORT ? nullptr : host, pin.bytes);
        if (mode != JNI_COMMIT)
            forget_pinned(e, host);
        exchange(e, w);
        return 0;
    }
    case string_chars_release:
    case string_utf_release:
    case string_critical_release: {
        Category get = f->category == string_chars_release ? string_chars
                     : f->category == string_utf_release ? string_utf : string_critical;
        const void* host = reinterpret_cast<const void*>(s[1]);
        Pinned pin = find_pinned(e, f, host, get);
        forget_pinned(e, host);
        w.word(s[0]);
        w.word(pin.vm_pointer);
        exchange(e, w);
        return 0;
    }
    case region_get:
    case string_region:
    case string_utf_region: {
        w.word(s[0]);
        w.word(normalise('I', s[1]));
        w.word(normalise('I', s[2]));
        Reader r = exchange(e, w);
        size_t n = 0;
        const char* data = r.blob(&n);
        if (data && n)
            std::memcpy(reinterpret_cast<void*>(s[3]), data, n);
        return 0;
    }
    case region_set: {
        jint len = static_cast<jint>(s[2]);
        const void* src = reinterpret_cast<const void*>(s[3]);
        // The VM would read the elements through the null pointer.
        if (len > 0 && !src)
            fatal(e, format("JNI %s%s: a null buffer for %d elements", f->name, where(e).c_str(), len));
        w.word(s[0]);
        w.word(normalise('I', s[1]));
        w.word(normalise('I', s[2]));
        w.blob(len > 0 ? src : nullptr, len > 0 ? static_cast<size_t>(len) * element_size(f->element) : 0);
        exchange(e, w);
        return 0;
    }
    case new_string: {
        jint len = static_cast<jint>(s[1]);
        const void* units = reinterpret_cast<const void*>(s[0]);
        if (len > 0 && !units)
            fatal(e, format("JNI NewString%s: null characters for length %d", where(e).c_str(), len));
        w.blob(units, units && len > 0 ? static_cast<size_t>(len) * 2 : 0);
        w.word(normalise('I', s[1]));
        return exchange(e, w).word();
    }
    case unsupported:
        break;
    }
    fatal(e, format("JNI %s: no forwarding for it", name));
}

static_assert(sizeof(va_list) == sizeof(char*), "Windows x64 va_list is a pointer to 8-byte slots");

template <size_t Slot>
uint64_t JNICALL forward_int(JNIEnv* env, ...)
{
    va_list ap;
    va_start(ap, env);
    uint64_t r = dispatch(Slot, env, reinterpret_cast<const uint64_t*>(ap));
    va_end(ap);
    return r;
}

// Float and double results travel in XMM0; a float in its low 32 bits.
template <size_t Slot>
double JNICALL forward_fp(JNIEnv* env, ...)
{
    va_list ap;
    va_start(ap, env);
    uint64_t r = dispatch(Slot, env, reinterpret_cast<const uint64_t*>(ap));
    va_end(ap);
    double d;
    std::memcpy(&d, &r, 8);
    return d;
}

template <class T>
uint64_t bits_of(T v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof v);
    return b;
}

// The four setters whose float or double argument sits in XMM3 only.
void JNICALL set_float_field(JNIEnv* env, jobject o, jfieldID id, jfloat v)
{
    uint64_t s[3] = {bits_of(o), bits_of(id), bits_of(v)};
    dispatch(NUV_SLOT(SetFloatField), env, s);
}
void JNICALL set_double_field(JNIEnv* env, jobject o, jfieldID id, jdouble v)
{
    uint64_t s[3] = {bits_of(o), bits_of(id), bits_of(v)};
    dispatch(NUV_SLOT(SetDoubleField), env, s);
}
void JNICALL set_static_float_field(JNIEnv* env, jclass c, jfieldID id, jfloat v)
{
    uint64_t s[3] = {bits_of(c), bits_of(id), bits_of(v)};
    dispatch(NUV_SLOT(SetStaticFloatField), env, s);
}
void JNICALL set_static_double_field(JNIEnv* env, jclass c, jfieldID id, jdouble v)
{
    uint64_t s[3] = {bits_of(c), bits_of(id), bits_of(v)};
    dispatch(NUV_SLOT(SetStaticDoubleField), env, s);
}

constexpr bool fp_result(size_t slot)
{
    return slot >= first_slot && slot < slot_count
        && (functions[slot - first_slot].sig[0] == 'F' || functions[slot - first_slot].sig[0] == 'D');
}

template <size_t Slot>
void* forwarder()
{
    if constexpr (fp_result(Slot))
        return reinterpret_cast<void*>(&forward_fp<Slot>);
    else
        return reinterpret_cast<void*>(&forward_int<Slot>);
}

template <size_t... S>
void fill_table(void** table, std::index_sequence<S...>)
{
    ((table[S] = forwarder<S>()), ...);
}

JNINativeInterface_ make_table()
{
    JNINativeInterface_ t;
    void** slots = reinterpret_cast<void**>(&t);
    fill_table(slots, std::make_index_sequence<slot_count>());
    t.SetFloatField = set_float_field;
    t.SetDoubleField = set_double_field;
    t.SetStaticFloatField = set_static_float_field;
    t.SetStaticDoubleField = set_static_double_field;
    return t;
}

const JNINativeInterface_ table = make_table();

// Calls an export with every argument as a double bit pattern through a
// variadic pointer: each of the first four lands in both the integer and
// the XMM register, later ones in 8-byte stack slots, so any parameter
// list of integers, pointers, floats and doubles gets what it expects.
// (GCC duplicates variadic doubles into the integer registers only after a
// named parameter, so the JNIEnv is passed as one.)
template <class R, size_t... I>
R call_with(void* fn, uint64_t env, const double* a, std::index_sequence<I...>)
{
    return reinterpret_cast<R (*)(uint64_t, ...)>(fn)(env, a[I]...);
}

constexpr size_t max_arguments = 40;

template <class R, size_t... N>
R call_export(void* fn, uint64_t env, const double* a, size_t n, std::index_sequence<N...>)
{
    R r{};
    (void)((n == N ? (r = call_with<R>(fn, env, a, std::make_index_sequence<N>()), true) : false) || ...);
    return r;
}

void handle_call(HostEnv* e, Reader& r)
{
    uint64_t index = r.word();
    uint64_t count = r.word();
    std::vector<double> args(count + 1);
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t w = r.word();
        std::memcpy(&args[i], &w, 8);
    }
    char result_kind = static_cast<char>(r.word());
    if (!r.ok() || index >= export_addresses.size() || count >= max_arguments)
        fatal(e, "bridge protocol: bad call message");
    void* fn = export_addresses[index];
    const char* outer = e->native;
    e->native = export_names[index].c_str();
    ++e->depth;
    uint64_t result;
    if (result_kind == 'F' || result_kind == 'D')
        result = bits_of(call_export<double>(fn, bits_of(e), args.data(), count, std::make_index_sequence<max_arguments>()));
    else
        result = call_export<uint64_t>(fn, bits_of(e), args.data(), count, std::make_index_sequence<max_arguments>());
    --e->depth;
    e->native = outer;
    Writer w(msg_result);
    w.word(result);
    if (!send_all(e->connection, w.done()))
        ExitThread(2);
}

} // namespace

// For the bridge's own tests (BridgeProbe.badRequest): a JNI request that a
// sound host never sends, exchanged as a JNI function's would be. The JVM
// side must end the call with a BridgeError naming the fault, not hand it
// to the VM. After it the connection is gone, and so is this thread.
extern "C" __declspec(dllexport) uint64_t nuvhost_bad_request(JNIEnv* env, int kind, jobject text, jobject bytes)
{
    HostEnv* e = reinterpret_cast<HostEnv*>(env);
    Writer w(msg_jni);
    switch (kind) {
    case 0: // a reserved slot
        w.word(2);
        break;
    case 1: // a text without its NUL
        w.word(NUV_SLOT(NewStringUTF));
        w.blob("abc", 3);
        break;
    case 2: // memory the JVM never handed out
        w.word(NUV_SLOT(ReleaseStringUTFChars));
        w.word(bits_of(text));
        w.word(0x000000714a6a0090ull);
        break;
    case 3: // fewer bytes than the region claims
        w.word(NUV_SLOT(SetByteArrayRegion));
        w.word(bits_of(bytes));
        w.word(0);
        w.word(4);
        w.blob("ab", 2);
        break;
    case 4: // fewer units than the length claims
        w.word(NUV_SLOT(NewString));
        w.blob(L"ab", 4);
        w.word(10);
        break;
    case 5: // an item short
        w.word(NUV_SLOT(GetArrayLength));
        break;
    case 6: { // a string's memory released as an array's
        const char* held = env->GetStringUTFChars(static_cast<jstring>(text), nullptr);
        uint64_t vm = held ? e->pinned[reinterpret_cast<uintptr_t>(held)].vm_pointer : 0;
        w.word(NUV_SLOT(ReleaseIntArrayElements));
        w.word(bits_of(bytes));
        w.word(vm);
        w.word(JNI_ABORT);
        w.blob(nullptr, 0);
        break;
    }
    case 7: // an item too many
        w.word(NUV_SLOT(GetArrayLength));
        w.word(bits_of(bytes));
        w.word(99);
        break;
    default:
        return 0;
    }
    return exchange(e, w).word();
}

namespace {

const char* exception_name(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW: return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case EXCEPTION_BREAKPOINT: return "EXCEPTION_BREAKPOINT";
    case 0xC0000409: return "STATUS_STACK_BUFFER_OVERRUN";
    default: return nullptr;
    }
}

HMODULE module_at(uintptr_t at)
{
    HMODULE m = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(at), &m))
        return nullptr;
    return m;
}

std::string module_name(HMODULE m)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(m, path, sizeof path);
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

[[noreturn]] void report_crash(EXCEPTION_POINTERS* ep)
{
    const EXCEPTION_RECORD* rec = ep->ExceptionRecord;
    auto at = reinterpret_cast<uintptr_t>(rec->ExceptionAddress);
    std::string text = format("crash: exception 0x%08lX", rec->ExceptionCode);
    if (const char* n = exception_name(rec->ExceptionCode))
        text += format(" (%s)", n);
    text += format(" at address 0x%llx", static_cast<unsigned long long>(at));
    if (at >= dll_begin && at < dll_end)
        text += format(" (DLL+0x%llx)", static_cast<unsigned long long>(at - dll_begin));
    else if (HMODULE m = module_at(at))
        text += format(" (%s+0x%llx)", module_name(m).c_str(),
                       static_cast<unsigned long long>(at - reinterpret_cast<uintptr_t>(m)));
    if (rec->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && rec->NumberParameters >= 2)
        text += format(", %s address 0x%llx",
                       rec->ExceptionInformation[0] == 0 ? "reading" : rec->ExceptionInformation[0] == 8 ? "executing" : "writing",
                       static_cast<unsigned long long>(rec->ExceptionInformation[1]));
    auto* e = static_cast<HostEnv*>(TlsGetValue(tls_env));
    text += where(e);
    if (e)
        fatal(e, text);
    // A thread of the DLL's own: no Java thread waits on it, so the process ends.
    fprintf(stderr, "nuvhost: %s on a thread of the DLL\n", text.c_str());
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), rec->ExceptionCode);
    ExitThread(1);
}

// First chance, but only for faults inside the DLL: Wine itself catches
// some faults of its own on purpose.
LONG CALLBACK on_fault(EXCEPTION_POINTERS* ep)
{
    DWORD code = ep->ExceptionRecord->ExceptionCode;
    auto at = reinterpret_cast<uintptr_t>(ep->ExceptionRecord->ExceptionAddress);
    if (!exception_name(code) || code == EXCEPTION_BREAKPOINT || at < dll_begin || at >= dll_end)
        return EXCEPTION_CONTINUE_SEARCH;
    report_crash(ep);
}

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* ep)
{
    report_crash(ep);
}

std::string fifo_dir;

HANDLE open_fifo(const std::string& name, bool for_reading)
{
    std::string path = fifo_dir + "\\" + name;
    return CreateFileA(path.c_str(), for_reading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

struct ThreadWatch {
    HostEnv* env;
    HANDLE thread;
    HANDLE wait = nullptr;
};

// The connection's thread has ended. Every end of the host's own closes the
// connection first; one the DLL brought about (ExitThread, TerminateThread)
// would leave the Java thread waiting for a reply.
VOID CALLBACK on_thread_ended(void* arg, BOOLEAN)
{
    auto* w = static_cast<ThreadWatch*>(arg);
    bool open;
    {
        std::lock_guard<std::mutex> hold(w->env->connection->send_lock);
        open = !w->env->connection->closed;
    }
    if (open) {
        std::string text = "the thread of the native call ended inside the DLL" + where(w->env);
        fprintf(stderr, "nuvhost: %s\n", text.c_str());
        fflush(stderr);
        finish(w->env->connection, text);
    }
    UnregisterWait(w->wait);
    CloseHandle(w->thread);
    delete w;
}

void watch_thread(HostEnv* e)
{
    auto* w = new ThreadWatch{e, nullptr};
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &w->thread, SYNCHRONIZE, FALSE, 0)
        || !RegisterWaitForSingleObject(&w->wait, w->thread, on_thread_ended, w, INFINITE, WT_EXECUTEONLYONCE)) {
        if (w->thread)
            CloseHandle(w->thread);
        delete w;
    }
}

DWORD WINAPI serve(void* arg)
{
    auto id = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg));
    auto* connection = new Connection;
    std::string base = std::to_string(id);
    connection->in = open_fifo(base + ".in", true);
    connection->out = open_fifo(base + ".out", false);
    // Never freed: a thread of the DLL that kept this env past the call
    // must still find it, to be reported.
    HostEnv& e = *new HostEnv;
    e.functions = &table;
    e.connection = connection;
    e.owner = GetCurrentThreadId();
    if (connection->in == INVALID_HANDLE_VALUE || connection->out == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "nuvhost: cannot open connection %s: error %lu\n", base.c_str(), GetLastError());
        return 1;
    }
    watch_thread(&e);
    Writer hello(msg_hello);
    send_all(connection, hello.done());
    TlsSetValue(tls_env, &e);
    for (;;) {
        Reader r;
        if (!recv_message(connection, r))
            break;
        if (r.type() == msg_call)
            handle_call(&e, r);
        else
            fatal(&e, format("bridge protocol: unexpected message %u", r.type()));
    }
    TlsSetValue(tls_env, nullptr);
    {
        std::lock_guard<std::mutex> hold(connection->send_lock);
        connection->closed = true;
        if (connection->out != INVALID_HANDLE_VALUE)
            CloseHandle(connection->out);
        connection->out = INVALID_HANDLE_VALUE;
    }
    CloseHandle(connection->in);
    // A thread of the DLL may still hold this env; the connection is small,
    // so it is left.
    return 0;
}

void write_status(const std::string& text)
{
    std::string path = fifo_dir + "\\ready";
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f)
        return;
    fputs(text.c_str(), f);
    fclose(f);
    MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void read_exports()
{
    auto* base = reinterpret_cast<const BYTE*>(dll_module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    dll_begin = reinterpret_cast<uintptr_t>(base);
    dll_end = dll_begin + nt->OptionalHeader.SizeOfImage;
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (!dir.VirtualAddress)
        return;
    auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* names = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) {
        const char* name = reinterpret_cast<const char*>(base + names[i]);
        if (void* p = reinterpret_cast<void*>(GetProcAddress(dll_module, name))) {
            export_names.push_back(name);
            export_addresses.push_back(p);
        }
    }
}

// Makes the folders named in NUV_HOST_DLL_DIRS (separated by ';', Windows
// paths or Linux paths reached through Z:) part of the safe DLL search, so
// that a test can offer a stand-in library to the DLL under test.
void add_dll_directories()
{
    char value[4096];
    DWORD n = GetEnvironmentVariableA("NUV_HOST_DLL_DIRS", value, sizeof value);
    if (n == 0 || n >= sizeof value)
        return;
    std::string list(value, n);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string dir = list.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        if (dir[0] == '/')
            dir = "Z:" + dir;
        for (char& c : dir)
            if (c == '/')
                c = '\\';
        wchar_t wide[4096];
        if (MultiByteToWideChar(CP_UTF8, 0, dir.c_str(), -1, wide, 4096) > 0)
            AddDllDirectory(wide);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: nuvhost DLL DIR\n");
        return 2;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    tls_env = TlsAlloc();
    fifo_dir = argv[2];
    add_dll_directories();
    dll_module = LoadLibraryA(argv[1]);
    if (!dll_module) {
        write_status(format("error LoadLibrary(%s) failed with error %lu\n", argv[1], GetLastError()));
        return 3;
    }
    read_exports();
    AddVectoredExceptionHandler(1, on_fault);
    SetUnhandledExceptionFilter(on_unhandled);

    Connection control;
    control.in = open_fifo("control.in", true);
    control.out = open_fifo("control.out", false);
    if (control.in == INVALID_HANDLE_VALUE || control.out == INVALID_HANDLE_VALUE) {
        write_status(format("error cannot open the control FIFOs in %s: error %lu\n", argv[2], GetLastError()));
        return 3;
    }
    write_status("ready\n");
    // The host lives as long as the JVM keeps the control FIFO open.
    for (;;) {
        Reader r;
        if (!recv_message(&control, r))
            ExitProcess(0);
        if (r.type() == msg_hello) {
            std::string names;
            for (auto& n : export_names)
                names += n + '\0';
            Writer w(msg_exports);
            w.blob(names.data(), names.size());
            send_all(&control, w.done());
        } else if (r.type() == msg_open) {
            auto id = static_cast<uintptr_t>(r.word());
            HANDLE t = CreateThread(nullptr, 1 << 20, serve, reinterpret_cast<void*>(id), 0, nullptr);
            if (t)
                CloseHandle(t);
        }
    }
}
