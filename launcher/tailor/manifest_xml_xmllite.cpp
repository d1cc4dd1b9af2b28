/*
 * Parses a manifest with Windows' XmlLite, loaded at run time, and keeps only its root element's
 * names and manifestVersion. text_stream feeds the text to the reader, the loop in
 * parse_manifest_xml pulls nodes until the end or a fault, and text_of copies each string out as
 * UTF-8. Success is an empty reason at the end, so the caller must pass reason in empty, as
 * manifest_fault does.
 */
#include "manifest_xml.h"

#include <windows.h>
#include <objidl.h>
#include <xmllite.h>

#include <cstdio>
#include <cstring>

namespace {

// The text as the stream XmlLite reads.
class text_stream : public ISequentialStream {
public:
    explicit text_stream(const std::string& text) : text_(text) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_ISequentialStream) {
            *out = static_cast<ISequentialStream*>(this);
            // COM's rule is that an interface handed out is counted, though the count here is a
            // constant.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the caller's stack, past the reader.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // Never 0 and never a delete, since the object is not on the heap.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* got) override
    {
        // Gives what is left when that is less than asked for; at the end this is 0 bytes and
        // S_FALSE, which tells the reader that the stream is finished.
        size_t n = text_.size() - at_ < size ? text_.size() - at_ : size;
        std::memcpy(buffer, text_.data() + at_, n);
        at_ += n;
        if (got)
            *got = ULONG(n);
        return n < size ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

private:
    // A reference, not a copy: the string must outlive the stream.
    const std::string& text_;
    size_t at_ = 0;
};

std::string utf8(const wchar_t* text)
{
    if (!text || !*text)
        return "";
    // With length -1 the count includes the final NUL: "abc" gives 4, and the resize below cuts it
    // back to 3. A failed conversion gives 0 and so an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(size_t(n > 0 ? n - 1 : 0));
    return out;
}

// Calls whichever getter it is given on the reader's current node. The pointer belongs to the
// reader and holds only until it moves on, so the text is copied at once; a failed call gives an
// empty string.
std::string text_of(IXmlReader* reader, HRESULT (STDMETHODCALLTYPE IXmlReader::*get)(LPCWSTR*, UINT*))
{
    LPCWSTR value = nullptr;
    return SUCCEEDED((reader->*get)(&value, nullptr)) ? utf8(value) : std::string();
}

const GUID iid_xml_reader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};

}  // namespace

bool parse_manifest_xml(const std::string& text, manifest_root& root, std::string& reason)
{
    root = manifest_root();
    // Windows' own parser, from the system folder only.
    HMODULE xmllite = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    using create_reader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
    auto create = xmllite ? reinterpret_cast<create_reader>(
                                reinterpret_cast<void*>(GetProcAddress(xmllite, "CreateXmlReader")))
                          : nullptr;
    IXmlReader* reader = nullptr;
    // A missing library, a missing export and a failed creation all end here; the library is freed
    // only if it was loaded.
    if (!create || FAILED(create(iid_xml_reader, reinterpret_cast<void**>(&reader), nullptr))) {
        reason = "XmlLite (xmllite.dll) is not available";
        if (xmllite)
            FreeLibrary(xmllite);
        return false;
    }
    text_stream stream(text);
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    HRESULT hr = reader->SetInput(&stream);
    XmlNodeType type;
    bool root_seen = false;
    // Each node takes at least one byte: more reads than bytes is a parser
    // going round at the end of a text that stops inside an element (as
    // Wine's XmlLite does).
    size_t reads = 0;
    // Read gives S_FALSE at the end of the text, which ends the loop without counting as a
    // failure; an error code ends it too and is reported below.
    while (SUCCEEDED(hr) && (hr = reader->Read(&type)) == S_OK) {
        if (++reads > text.size() + 1) {
            reason = "the text ends inside an element";
            break;
        }
        UINT depth = 0;
        if (type == XmlNodeType_DocumentType) {
            reason = "a document type (DOCTYPE) is not allowed in a manifest";
            break;
        }
        // Only elements at depth 0 matter, but the loop still reads all the others, since a fault
        // anywhere must refuse the manifest.
        if (type != XmlNodeType_Element || FAILED(reader->GetDepth(&depth)) || depth != 0)
            continue;
        if (root_seen) {
            reason = "a second root element " + text_of(reader, &IXmlReader::GetQualifiedName);
            break;
        }
        root_seen = true;
        // The names are read before the attributes are visited: the getters describe the current
        // node, which is then the attribute.
        root.name = text_of(reader, &IXmlReader::GetQualifiedName);
        root.local_name = text_of(reader, &IXmlReader::GetLocalName);
        root.namespace_uri = text_of(reader, &IXmlReader::GetNamespaceUri);
        for (HRESULT a = reader->MoveToFirstAttribute(); a == S_OK; a = reader->MoveToNextAttribute()) {
            // Both parts are compared, so a manifestVersion with a namespace prefix does not
            // count.
            if (text_of(reader, &IXmlReader::GetLocalName) == "manifestVersion" &&
                text_of(reader, &IXmlReader::GetNamespaceUri).empty()) {
                root.has_version = true;
                root.version = text_of(reader, &IXmlReader::GetValue);
            }
        }
        // Puts the reader back on the element after the walk through its attributes.
        reader->MoveToElement();
    }
    // A reason set in the loop is kept, as it says more than an error code.
    if (reason.empty() && FAILED(hr)) {
        UINT line = 0;
        reader->GetLineNumber(&line);
        char text_hr[64];
        std::snprintf(text_hr, sizeof text_hr, "error 0x%08lx at line %u", static_cast<unsigned long>(hr), line);
        reason = text_hr;
    }
    // Reached when the text ended without an error but held no element, such as comments alone.
    if (reason.empty() && !root_seen)
        reason = "no root element";
    // The reader goes before the library, which holds the code that Release runs.
    reader->Release();
    FreeLibrary(xmllite);
    return reason.empty();
}
