# The nuv.io.File natives through the real DLL.
nuv_add_java_test(filestest.FileNativesTest)
