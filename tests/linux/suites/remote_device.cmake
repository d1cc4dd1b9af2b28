# Named to sort after registry.cmake, which defines nuv_add_device_test.
# Files, queries and programs on the emulated docked device
# (nuv_add_device_test: tests/linux/suites/registry.cmake).
nuv_add_device_test(rapitest.DeviceFileOpsTest)
nuv_add_device_test(rapitest.DeviceStreamTest)
nuv_add_device_test(rapitest.DeviceQueriesTest)
nuv_add_device_test(rapitest.RemoteServerTest)
# No rapi.dll to be found: every device native's answer before the library is loaded.
nuv_add_java_test(rapitest.DeviceUnloadedTest)
