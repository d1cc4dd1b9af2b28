// The streams of the local file object (waiting for the stream classes).
#include "files/tfile.h"

FileRandomStream* tfile::openRandomStream(const char*, terror** error)
{
    *error = new terror(text_view("Cannot open!"));
    return nullptr;
}

FileRandomStream* tfile::openOutputStream(bool, terror** error)
{
    return openRandomStream("rw", error);
}

FileRandomStream* tfile::openInputStream(terror** error)
{
    return openRandomStream("r", error);
}
