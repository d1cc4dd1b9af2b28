#include "desktop/mail.h"

#include <new>

#include "bridge/java_exceptions.h"
#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "core/system_library.h"
#include "core/tconstant_string.h"
#include "core/utf.h"

bool append_ansi_of_utf8(tchar_buffer& out, text_view utf8)
{
    // The system converts to the ANSI code page only from UTF-16, hence the detour. Characters the
    // code page lacks are replaced by the conversion and do not make it fail.
    tunicode_buffer wide;
    if (!wide.append_utf8(utf8))
        return false;
    int units = static_cast<int>(wide.length());
    // WideCharToMultiByte reports failure for a length of 0, so empty text must succeed before the
    // call.
    if (units == 0)
        return true;
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.text(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    std::unique_ptr<char[]> ansi(new (std::nothrow) char[static_cast<size_t>(bytes)]);
    if (!ansi)
        return false;
    if (WideCharToMultiByte(CP_ACP, 0, wide.text(), units, ansi.get(), bytes, nullptr, nullptr) != bytes)
        return false;
    return out.append_text(text_view(ansi.get(), bytes));
}

namespace {

text_view view_of(const tconstant_string* s)
{
    // Null stays a null view, so that text() can pass it on as a null pointer, distinct from an
    // empty string.
    if (!s)
        return text_view();
    auto* text = const_cast<tconstant_string*>(s);
    return text_view(text->utf8_text(), text->utf8_length());
}

} // namespace

const char* mapi_message_records::text(text_view utf8)
{
    if (utf8.is_null() || failed_)
        return nullptr;
    // Simple MAPI would see the text cut short at the NUL: another file,
    // another address.
    if (text_count_ >= text_capacity_ || holds_nul(utf8)) {
        failed_ = true;
        return nullptr;
    }
    tchar_buffer& buffer = texts_[text_count_++];
    if (!append_ansi_of_utf8(buffer, utf8)) {
        failed_ = true;
        return nullptr;
    }
    return buffer.text();
}

bool mapi_message_records::build(text_view subject, const tstring_vector& recipients,
                                 const tstring_vector& attachments, text_view body)
{
    uint32_t recipient_count = recipients.size();
    // Attachments are path and name in turn. An odd last entry is ignored: 5 entries make 2 pairs.
    uint32_t pairs = attachments.size() / 2;
    uint32_t file_count = 0;
    for (uint32_t k = 0; k < pairs; ++k)
        if (attachments.at(2 * k))
            ++file_count;

    // One buffer each for subject, body and every recipient, two for every file: 2 recipients and
    // 1 file need 2 + 2 + 2 = 6. The array is sized once because the message keeps pointers into
    // these buffers.
    text_capacity_ = 2 + recipient_count + 2 * file_count;
    texts_.reset(new (std::nothrow) tchar_buffer[text_capacity_]);
    if (!texts_)
        return false;
    if (recipient_count) {
        recipients_.reset(new (std::nothrow) MapiRecipDesc[recipient_count]());
        if (!recipients_)
            return false;
    }
    if (file_count) {
        files_.reset(new (std::nothrow) MapiFileDesc[file_count]());
        if (!files_)
            return false;
    }

    message = MapiMessage();
    message.lpszSubject = const_cast<char*>(text(subject));
    message.lpszNoteText = const_cast<char*>(text(body));
    for (uint32_t i = 0; i < recipient_count; ++i) {
        MapiRecipDesc& r = recipients_[i];
        r.ulRecipClass = MAPI_TO;
        r.lpszAddress = const_cast<char*>(text(view_of(recipients.at(i))));
    }
    uint32_t f = 0;
    for (uint32_t k = 0; k < pairs; ++k) {
        const tconstant_string* path = attachments.at(2 * k);
        // The same test as in the count above; if the two differed, f could run past the end of
        // files_.
        if (!path)
            continue;
        MapiFileDesc& file = files_[f++];
        file.nPosition = 0xFFFFFFFFu;
        file.lpszPathName = const_cast<char*>(text(view_of(path)));
        file.lpszFileName = const_cast<char*>(text(view_of(attachments.at(2 * k + 1))));
    }
    message.nRecipCount = recipient_count;
    message.lpRecips = recipients_.get();
    message.nFileCount = file_count;
    message.lpFiles = files_.get();
    return !failed_;
}

namespace {

enum class mapi_state { loaded, no_library, no_entry };

// Written once by the one-time load, only read afterwards.
INIT_ONCE mapi_once = INIT_ONCE_STATIC_INIT;
// The outcome is kept apart from the one-time state because the load reports success even when it
// found nothing. A failed load is therefore final, and later calls see the same outcome without
// another attempt.
mapi_state mapi_outcome = mapi_state::no_library;
LPMAPISENDMAIL mapiSendMail = nullptr;

BOOL CALLBACK load_mapi(INIT_ONCE*, void* ran, void**)
{
    *static_cast<bool*>(ran) = true;
    // Never freed: the entry point is kept for the life of the process. Not
    // the plain search, which would run a MAPI32.DLL planted in the current
    // folder or along PATH.
    HMODULE library = load_system_library("MAPI32.DLL");
    if (!library) {
        mapi_outcome = mapi_state::no_library;
        return TRUE;
    }
    mapiSendMail = reinterpret_cast<LPMAPISENDMAIL>(
        reinterpret_cast<void*>(GetProcAddress(library, "MAPISendMail")));
    mapi_outcome = mapiSendMail ? mapi_state::loaded : mapi_state::no_entry;
    return TRUE;
}

bool fail(terror** error, const char* text)
{
    // The error object is created only when the caller gave a place for it. Returning false lets
    // callers report and leave in one statement.
    if (error)
        *error = new terror(text_view(text));
    return false;
}

} // namespace

bool mapiSend(text_view subject, const tstring_vector& recipients,
              const tstring_vector& attachments, text_view body, int32_t flags, terror** error)
{
    // Only the caller that made the attempt names what went wrong with it.
    bool ran = false;
    // Returns once the load has finished, in this thread or another, so the outcome can be read
    // without a lock. load_mapi sets ran only for the caller whose call ran it.
    InitOnceExecuteOnce(&mapi_once, load_mapi, &ran, nullptr);
    if (mapi_outcome != mapi_state::loaded) {
        if (!ran)
            return fail(error, "Could not load MAPI on this system.");
        return fail(error, mapi_outcome == mapi_state::no_library
                               ? "Could not load MAPI32.DLL on this system."
                               : "Could not locate MAPISendMail in the DLL.");
    }
    // Tested after the load, so a check answers whether MAPISendMail is available without building
    // or sending a message.
    if (flags & mail_only_check)
        return true;

    // Must live until the call returns, since the message points into its buffers.
    mapi_message_records records;
    if (!records.build(subject, recipients, attachments, body))
        return fail(error, "Could not send the e-mail message.");
    ULONG result = mapiSendMail(0, 0, &records.message,
                                (flags & mail_show_dialog) ? MAPI_DIALOG : 0, 0);
    // Any other result gives this one error, including the user cancelling the dialog.
    if (result != SUCCESS_SUCCESS)
        return fail(error, "Could not send the e-mail message.");
    return true;
}

namespace {

// The elements of a Java string array as UTF-8 strings; a null array gives
// none. keep_nulls keeps a null element as a null entry in its place.
// False when an element cannot be read (an exception may be pending).
bool collect_strings(object_access& access, jobjectArray array, bool keep_nulls,
                     tstring_vector& out)
{
    if (!array)
        return true;
    jint n = access.get_array_length(array);
    for (jint i = 0; i < n; ++i) {
        jobject element = access.get_object_array_element(array, i);
        // Checked before the element is used, because most JNI calls are not allowed while an
        // exception is pending.
        if (exception_pending(access))
            return false;
        bool ok = true;
        if (!element) {
            // A dropped null would shift the entries after it: in path, null, path, name the
            // second path would be taken for the first file's name.
            if (keep_nulls)
                ok = out.append_pointer(nullptr);
        } else {
            tutf_buffer text;
            ok = append_java_string(text, access, static_cast<jstring>(element)) &&
                 out.add(text_view(text.text(), static_cast<int32_t>(text.length())));
            // Released in each round, failed or not; otherwise a long array would pile up local
            // references until the native method returns.
            access.delete_local_ref(element);
        }
        if (!ok)
            return false;
    }
    return true;
}

text_view view_of(const java_string_text& s)
{
    return s.is_null ? text_view() : s.view();
}

} // namespace

extern "C" JNIEXPORT jint JNICALL Java_nuv_sys_registry_Registry_nativeMapiSendMail(
    JNIEnv* env, jclass cls, jstring subject, jobjectArray recipients, jobjectArray attachments,
    jstring body, jint flags)
{
    static_frame frame(env, cls);
    java_string_text subject_text(frame, subject);
    if (subject_text.failed)
        return 0;
    java_string_text body_text(frame, body);
    if (body_text.failed)
        return 0;
    tstring_vector to;
    tstring_vector files;
    // Null recipients are left out, while null attachment entries keep their place in the pairs.
    if (!collect_strings(frame, recipients, false, to) ||
        !collect_strings(frame, attachments, true, files)) {
        // An exception already pending describes the failure better and must not be replaced;
        // without one, the failure is reported as lack of memory.
        if (!exception_pending(frame))
            throw_io_error(frame, nullptr, "Out of memory.");
        return 0;
    }
    terror* error = nullptr;
    if (!mapiSend(view_of(subject_text), to, files, view_of(body_text), flags, &error)) {
        throw_io_error(frame, error, nullptr);
        return 0;
    }
    return 1;
}
