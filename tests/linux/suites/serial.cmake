# Serial ports through the real DLL, each with pty-backed COM ports of its own.
nuv_add_java_test(serialtest.SerialPortNamesTest)
nuv_add_java_test(serialtest.SerialPortTest)
