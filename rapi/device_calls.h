// Device calls shared by the device natives, made through rapiFunctions
// only while rapiLoaded is true.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "bridge/java_object.h"
#include "core/tbuffer.h"
#include "rapi/device_logic.h"

extern const char rapi_exception_class[];

// The device path of a Java object: its text, '/' made '\', as UTF-16.
// False for a null object (with no exception) or when its text cannot be
// read (an exception may be pending). A text holding U+0000 names nothing:
// true with names_nothing set and no path (the device would see it cut
// short at the NUL). Device texts of the other natives follow the same rule
// (holds_nul).
bool device_path_of(object_access& access, jobject file, tunicode_buffer& path, bool& names_nothing);

// The existence flags of a device path (0 when there is none).
int32_t rapiFileFlags(const wchar_t* path);

// The records of a device search: count entries taken, or none when the
// search fails.
std::unique_ptr<deviceFileSpec[]> findAllDeviceFiles(text_view pattern, bool include_files,
                                                     bool include_directories, bool exclude_hidden,
                                                     uint32_t& count);

// The record of one device path; empty when the device knows none or the
// path holds U+0000.
void readDeviceFileSpec(text_view path, deviceFileSpec& spec);

// Copies count records into FileSpecs objects of the list, reusing those
// already there; stops at the first pending exception.
void fillFileSpecs(java_object& access, jobject list, const deviceFileSpec* records, uint32_t count);

// A REG_SZ value of an open device key, without its terminator; false when
// there is none or it is of another type.
bool readDeviceRegString(HKEY key, const wchar_t* name, std::unique_ptr<wchar_t[]>& value, uint32_t& units);
