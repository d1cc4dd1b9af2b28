/*
 * Parses a manifest with expat and keeps only its root element's names and manifestVersion.
 * parse_manifest_xml hands a parse_state to the handlers as user data: start_element fills in the
 * root from the first element, end_element keeps the depth, and start_doctype stops the parse and
 * leaves its own reason, which then goes before expat's.
 */
#include "manifest_xml.h"

#include <expat.h>

#include <memory>

namespace {

// U+0001 is not allowed in XML 1.0 text, so it cannot occur inside a name or namespace and the
// splits are unambiguous.
const char separator = '\x01';  // between namespace, local name and prefix

struct parse_state {
    XML_Parser parser;
    manifest_root* root;
    int depth = 0;
    bool root_seen = false;
    std::string stopped;  // a reason of ours
};

void start_element(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* state = static_cast<parse_state*>(data);
    // The depth is raised for nested elements too, before the return, because end_element lowers
    // it for each of them.
    if (state->depth++ > 0 || state->root_seen)
        return;
    state->root_seen = true;
    // "namespace\1local\1prefix", or "local" for no namespace.
    std::string triplet = name;
    size_t first = triplet.find(separator);
    manifest_root& root = *state->root;
    if (first == std::string::npos) {
        root.local_name = root.name = triplet;
    } else {
        root.namespace_uri = triplet.substr(0, first);
        size_t second = triplet.find(separator, first + 1);
        // With the prefix asmv1, "urn:x\1assembly\1asmv1" gives the local name "assembly" and the
        // name "asmv1:assembly"; under a default namespace there is no second separator and both
        // are "assembly".
        root.local_name = triplet.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        root.name = second == std::string::npos ? root.local_name : triplet.substr(second + 1) + ":" + root.local_name;
    }
    for (size_t i = 0; attributes[i]; i += 2) {
        // Names and values alternate up to a null. An attribute in a namespace arrives with that
        // namespace in front, so this matches only a plain manifestVersion.
        if (std::string(attributes[i]) == "manifestVersion") {
            root.has_version = true;
            root.version = attributes[i + 1];
        }
    }
}

void end_element(void* data, const XML_Char*) { --static_cast<parse_state*>(data)->depth; }

void start_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    auto* state = static_cast<parse_state*>(data);
    state->stopped = "a document type (DOCTYPE) is not allowed in a manifest";
    XML_StopParser(state->parser, XML_FALSE);
}

}  // namespace

bool parse_manifest_xml(const std::string& text, manifest_root& root, std::string& reason)
{
    root = manifest_root();
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, separator),
                                                                        XML_ParserFree);
    if (!parser) {
        reason = "out of memory";
        return false;
    }
    parse_state state{parser.get(), &root};
    // Without this expat leaves the prefix out, and root.name could not be given as written.
    XML_SetReturnNSTriplet(parser.get(), 1);
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), start_element, end_element);
    XML_SetStartDoctypeDeclHandler(parser.get(), start_doctype);
    // XML_TRUE marks the text as complete, so an element left open or an empty text is an error.
    if (XML_Parse(parser.get(), text.data(), int(text.size()), XML_TRUE) != XML_STATUS_OK) {
        reason = !state.stopped.empty() ? state.stopped
                                        : std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) +
                                              " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get()));
        return false;
    }
    return true;
}
