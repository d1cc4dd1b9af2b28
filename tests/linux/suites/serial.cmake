# Serial ports through the real DLL, each with pty-backed COM ports of its own.
nuv_add_java_test(serialtest.SerialPortNamesTest)
nuv_add_java_test(serialtest.SerialPortTest)
nuv_add_java_test(serialtest.SerialPortLifetimeTest DLL ${NUV_RIG_DIR}/nuv_serial_test.dll)
