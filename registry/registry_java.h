// The registry key model and the Java objects: a key described by the
// fields of a nuv.sys.registry.RegistryKey, and a value written into any
// object with the fields of a RegistryValue.
#pragma once
#include "bridge/java_object.h"
#include "registry/registry_key.h"

// The key that the frame's RegistryKey object describes (fields path, root,
// fullAccess, createIfDoesntExist, isRemote), made by the factory of its
// registry; null when it cannot be opened, for a root code out of range, or
// when the path cannot be read (an exception may then be pending).
tregistry_key* registry_key_from_java(java_object& access);

// Stores the value into the Java object's fields name, and value, expanding
// or intValue by its kind. The name stored is name when given, else a new
// string of the value's name. False for kind 0 (after the name is stored)
// and when a Java string or array cannot be made.
bool registry_value_to_java(java_object& access, jobject target, jstring name,
                            const registry_value& value);
