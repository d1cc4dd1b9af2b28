#include "vm_start.h"

#include <vector>

namespace {

// Inheritable duplicates of the handles given, closed with the object: the
// launcher's own handles stay as they are.
class inheritable_handles {
public:
    explicit inheritable_handles(const vm_std_handles& given)
    {
        for (HANDLE handle : {given.input, given.output, given.error})
            copies_.push_back(copy_of(handle));
    }
    ~inheritable_handles()
    {
        for (HANDLE handle : owned_)
            CloseHandle(handle);
    }
    inheritable_handles(const inheritable_handles&) = delete;
    inheritable_handles& operator=(const inheritable_handles&) = delete;

    HANDLE at(size_t i) const { return copies_[i]; }
    const std::vector<HANDLE>& owned() const { return owned_; }

private:
    HANDLE copy_of(HANDLE handle)
    {
        if (!handle || handle == INVALID_HANDLE_VALUE)
            return nullptr;
        for (size_t i = 0; i < originals_.size(); ++i) {
            if (originals_[i] == handle)
                return owned_[i];  // one copy for a handle given twice
        }
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                             DUPLICATE_SAME_ACCESS))
            return nullptr;
        originals_.push_back(handle);
        owned_.push_back(copy);
        return copy;
    }

    std::vector<HANDLE> originals_, owned_, copies_;
};

// The attribute list naming the only handles the child inherits.
class handle_list_attribute {
public:
    explicit handle_list_attribute(const std::vector<HANDLE>& handles) : handles_(handles)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (size && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            list_ = list;
            if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                           handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
                DeleteProcThreadAttributeList(list_);
                list_ = nullptr;
            }
        }
    }
    ~handle_list_attribute()
    {
        if (list_)
            DeleteProcThreadAttributeList(list_);
    }
    handle_list_attribute(const handle_list_attribute&) = delete;
    handle_list_attribute& operator=(const handle_list_attribute&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

bool start_vm_suspended(const std::wstring& program, const std::wstring& command_line, bool own_console,
                        const vm_std_handles& handles, PROCESS_INFORMATION* started)
{
    std::wstring line = command_line;  // CreateProcessW may write to it
    DWORD flags = CREATE_SUSPENDED | (own_console ? 0 : CREATE_NO_WINDOW);
    if (!handles.given()) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        return CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                              &startup, started) != 0;
    }
    BOOL ok = FALSE;
    DWORD error = 0;
    {
        inheritable_handles copies(handles);
        STARTUPINFOEXW startup = {};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = copies.at(0);
        startup.StartupInfo.hStdOutput = copies.at(1);
        startup.StartupInfo.hStdError = copies.at(2);
        BOOL inherit = !copies.owned().empty();
        handle_list_attribute only(copies.owned());
        if (inherit && only.get()) {
            startup.lpAttributeList = only.get();
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
        ok = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, inherit, flags, nullptr, nullptr,
                            &startup.StartupInfo, started);
        error = GetLastError();
    }  // the copies are the child's now, or nobody's
    SetLastError(error);
    return ok != 0;
}
