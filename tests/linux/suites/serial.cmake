# Serial ports through the real DLL, each with pty-backed COM ports of its own.
nuv_add_java_test(serialtest.SerialPortNamesTest)
nuv_add_java_test(serialtest.SerialPortTest)
nuv_add_java_test(serialtest.SerialPortLifetimeTest DLL ${NUV_RIG_DIR}/nuv_serial_test.dll)
# SerialPortNamesTest sets the prefix's COM1-COM9 links aside while it runs,
# and the others open ports of that range: one at a time.
set_tests_properties(java.serialtest.SerialPortNamesTest java.serialtest.SerialPortTest
  java.serialtest.SerialPortLifetimeTest PROPERTIES RESOURCE_LOCK nuv_com_ports)
