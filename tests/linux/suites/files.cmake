# Streams and files, through the files test DLL (the same sources as
# java_nuv64.dll plus test-only natives that hand out streams).
nuv_add_java_test(filestest.NativeStreamTest DLL ${NUV_RIG_DIR}/nuv_files_test.dll)
