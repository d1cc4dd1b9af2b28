// The XML parser each tool reads manifests with: expat in the Linux tool,
// Windows' own XmlLite in nuv-tailor.exe. The rules Windows applies on top
// are shared (manifest_text.h).
#pragma once

#include <string>

// The root element of a well-formed document.
struct manifest_root {
    std::string name;  // as written, with its prefix ("asmv1:assembly")
    std::string local_name, namespace_uri;
    bool has_version = false;  // a manifestVersion attribute (no namespace)
    std::string version;
};

// True when the UTF-8 text is well-formed XML with namespaces (one root
// element, nothing but comments, processing instructions and blanks after
// it, no document type), its root described in root; else false with the
// parser's reason.
bool parse_manifest_xml(const std::string& text, manifest_root& root, std::string& reason);
