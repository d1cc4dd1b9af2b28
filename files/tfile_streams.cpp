// The streams of the local file object: random, output (truncating or
// appending) and input streams over its path.
#include "files/file_stream.h"
#include "files/tfile.h"

namespace {

// The stream's own error, or a new one with the text when it recorded none.
terror* error_of(tstream* stream, const char* text)
{
    terror* error = stream->takeError();
    return error ? error : new terror(text_view(text));
}

} // namespace

FileRandomStream* tfile::openRandomStream(const char* mode, terror** error)
{
    *error = nullptr;
    tutf_buffer full;
    if (!full_path_of(path_view(), full)) {
        *error = new terror(os_error_text(GetLastError(), text_view("Cannot open!")));
        return nullptr;
    }
    auto* stream = new FileRandomStream;
    if (!stream->open(text_view(full.text(), static_cast<int32_t>(full.length())), text_view(mode ? mode : ""))) {
        *error = error_of(stream, "Cannot open!");
        release(stream);
        return nullptr;
    }
    stream->setPosition(0);
    return stream;
}

FileRandomStream* tfile::openOutputStream(bool append, terror** error)
{
    *error = nullptr;
    if (!append) {
        // Mode "rw" never truncates: a fresh output starts by removing the
        // old file; never a directory in its place.
        int32_t info = getInfo();
        if ((info & info_exists) && ((info & info_directory) || !deleteFile())) {
            *error = new terror(text_view("Could not remove file."));
            return nullptr;
        }
    }
    FileRandomStream* stream = openRandomStream("rw", error);
    if (!stream || !append)
        return stream;
    if (!stream->moveToEndOrClose()) {
        *error = error_of(stream, "Could not open file.");
        release(stream);
        return nullptr;
    }
    return stream;
}

FileRandomStream* tfile::openInputStream(terror** error)
{
    FileRandomStream* stream = openRandomStream("r", error);
    if (stream)
        stream->setPosition(0);
    return stream;
}
