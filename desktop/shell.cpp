#include "desktop/shell.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <initializer_list>
#include <new>

#include "core/tconstant_string.h"
#include "core/unique_win32.h"
#include "core/utf.h"
#include "desktop/shell_text.h"
#include "files/tprocess.h"

namespace {

// UTF-16 of a view; null stays null (pointer() gives nullptr).
struct wide_text {
    tunicode_buffer buffer;
    bool is_null;
    bool ok;
    // ok is set by a call that fills buffer, so buffer must stay declared above it: members are
    // initialised in declaration order.
    explicit wide_text(text_view utf8) : is_null(utf8.is_null()), ok(buffer.append_utf8(utf8)) {}
    const wchar_t* pointer() const { return is_null ? nullptr : buffer.text(); }
};

// Gives null when memory runs out, so a caller can see failure with no error object.
terror* new_error(text_view text)
{
    return new (std::nothrow) terror(text);
}

// A text holding U+0000: the shell would see it cut short at the NUL (a
// "run.exe\0.pdf" checked as a document would start run.exe), so nothing
// is handed to the shell for it.
bool any_holds_nul(std::initializer_list<text_view> texts)
{
    for (text_view t : texts)
        if (holds_nul(t))
            return true;
    return false;
}

} // namespace

bool shellExecute(text_view file, text_view verb, text_view parameters, text_view directory,
                  win32_process** process, terror** error)
{
    if (process)
        *process = nullptr;
    wide_text wfile(file), wverb(verb), wparameters(parameters), wdirectory(directory);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = wverb.pointer();
    info.lpFile = wfile.pointer();
    info.lpParameters = wparameters.pointer();
    info.lpDirectory = wdirectory.pointer();
    info.nShow = SW_SHOW;
    BOOL done = FALSE;
    if (any_holds_nul({file, verb, parameters, directory}))
        SetLastError(ERROR_INVALID_NAME);
    else if (wfile.ok && wverb.ok && wparameters.ok && wdirectory.ok)
        done = ShellExecuteExW(&info);
    else
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    if (!done) {
        DWORD code = GetLastError();
        if (error)
            *error = new (std::nothrow) terror(os_error_text(code, "Cannot Shell Execute the file"));
        return false;
    }
    if (info.hProcess) {
        if (process)
            *process = newProcess(info.hProcess);
        else
            CloseHandle(info.hProcess);
    }
    return true;
}

int32_t createShellLink(text_view target, text_view arguments, text_view shortcut_file,
                        tproperty_list& options, int32_t flags, terror** error)
{
    wide_text wtarget(target), warguments(arguments), wfile(shortcut_file);
    twchar_buffer name, directory;
    tconstant_string* description = options.value_of("description");
    tconstant_string* working = options.value_of("workingdirectory");
    auto view = [](tconstant_string* s) { return s ? s->utf8_view() : text_view(); };
    bool ok = !any_holds_nul({target, arguments, shortcut_file, view(description), view(working)}) &&
              wtarget.ok && warguments.ok && wfile.ok &&
              default_working_directory(wtarget.buffer.text(), wtarget.buffer.length(), directory) &&
              ((flags & 1) ? name.append_units(wfile.buffer.text(), wfile.buffer.length())
                           : shortcut_file_name(wfile.buffer.text(), wfile.buffer.length(), name));
    HRESULT saved = E_FAIL;
    if (ok) {
        CoInitialize(nullptr); // stays initialised on this thread
        com_ptr<IShellLinkW> link;
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                       reinterpret_cast<void**>(link.out())))) {
            link.get()->SetPath(wtarget.buffer.text());
            link.get()->SetWorkingDirectory(directory.text());
            if (!warguments.is_null)
                link.get()->SetArguments(warguments.buffer.text());
            if (description)
                link.get()->SetDescription(description->utf16_text());
            if (working)
                link.get()->SetWorkingDirectory(working->utf16_text());
            if (tconstant_string* hotkey = options.value_of("hotkey")) {
                int32_t word = parse_hotkey(text_view(hotkey->utf8_text(), hotkey->utf8_length()));
                if (word >= 0)
                    link.get()->SetHotkey(static_cast<WORD>(word));
            }
            com_ptr<IPersistFile> file;
            if (SUCCEEDED(link.get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()))))
                saved = file.get()->Save(name.text(), TRUE);
        }
    }
    if (SUCCEEDED(saved))
        return 0;
    if (error)
        *error = new_error("Could not create shortcut.");
    return -1;
}

bool special_folder_path(int32_t folder, twchar_buffer& path)
{
    int32_t csidl = special_folder_csidl(folder);
    if (csidl < 0)
        return false;
    wchar_t text[MAX_PATH + 1] = {};
    // FALSE asks for the path without creating a folder that does not exist.
    if (!SHGetSpecialFolderPathW(nullptr, text, csidl, FALSE))
        return false;
    text[MAX_PATH] = 0;
    return path.append_units(text, static_cast<uint32_t>(lstrlenW(text)));
}

void notify_shell_change(int32_t code, const wchar_t* path)
{
    // An association change concerns no particular item, so both item pointers are null and path
    // is ignored.
    if (code == 1)
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    else if (code == 2)
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, path, nullptr);
}
