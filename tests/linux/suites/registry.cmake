# The registry of the desktop and of the emulated device, and the device link.
set(NUV_RAPI_SANDBOXES ${CMAKE_BINARY_DIR}/rapi-sandbox)

# nuv_add_device_test(<TestClass>): a Java test that finds the emulated
# rapi.dll, with a sandbox of its own (tests/win64/rapi_device/README.md).
function(nuv_add_device_test class)
  nuv_add_java_test(${class} ${ARGN})
  string(REPLACE "." "-" leaf ${class})
  set(sandbox ${NUV_RAPI_SANDBOXES}/${leaf})
  file(REMOVE_RECURSE ${sandbox})
  file(MAKE_DIRECTORY ${sandbox})
  set_tests_properties(java.${class} PROPERTIES ENVIRONMENT
    "NUV_HOST_DLL_DIRS=${NUV_RIG_DIR}/rapi_device;NUV_RAPI_DEVICE=${sandbox}")
endfunction()

nuv_add_device_test(rapitest.RapiConnectTest)

# No rapi.dll on the safe search path; a copy planted in the working folder
# and on the path, where the plain search would load it.
nuv_add_java_test(rapitest.RapiAbsentTest)
set_tests_properties(java.rapitest.RapiAbsentTest PROPERTIES
  WORKING_DIRECTORY ${NUV_RIG_DIR}/planted
  ENVIRONMENT "WINEPATH=Z:${NUV_RIG_DIR}/planted;PATH=${NUV_RIG_DIR}/planted:$ENV{PATH}")

# The desktop registry.
nuv_add_java_test(registrytest.RegistryTest)

# The device's registry.
nuv_add_device_test(rapitest.RapiRegistryTest)
