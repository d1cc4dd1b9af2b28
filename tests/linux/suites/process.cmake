# Child processes started through the shell, watched through processOp.
nuv_add_java_test(processtest.ProcessTest)
