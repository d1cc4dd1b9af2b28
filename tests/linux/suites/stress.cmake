# Eight threads on a file stream, a device stream, a serial port and a child
# process while a ninth closes them; the host's handles counted before and
# after (nuv_add_device_test: tests/linux/suites/registry.cmake).
nuv_add_device_test(stresstest.StressTest DLL ${NUV_RIG_DIR}/nuv_stress_test.dll TIMEOUT 240)
