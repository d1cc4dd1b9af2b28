# Device file streams and file operations, device queries and commands, the
# mobile remote server: an object library of the DLL and its tests.
add_library(nuv_rapi_logic OBJECT ${CMAKE_CURRENT_LIST_DIR}/device_logic.cpp)
target_include_directories(nuv_rapi_logic PUBLIC ${NUV_SOURCE_DIR})
nuv_dll_part(nuv_rapi_logic)

add_library(nuv_rapi_device OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/device_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rapi_file_natives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rapi_file_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rapi_stream_natives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rapi_query_natives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/remote_server.cpp)
target_include_directories(nuv_rapi_device PUBLIC ${NUV_SOURCE_DIR} ${NUV_JNI_INCLUDES})
target_link_libraries(nuv_rapi_device PUBLIC nuv_core nuv_bridge nuv_rapi nuv_streams)
nuv_dll_part(nuv_rapi_device)

if(BUILD_TESTING)
  nuv_add_gtest(rapi_device_test ${CMAKE_CURRENT_LIST_DIR}/tests/device_logic_test.cpp)
  target_link_libraries(rapi_device_test PRIVATE nuv_rapi_logic nuv_core)

  # Device times through local time in a zone with summer time.
  add_executable(rapi_device_time_test ${CMAKE_CURRENT_LIST_DIR}/tests/device_time_test.cpp)
  target_link_libraries(rapi_device_time_test PRIVATE nuv_rapi_logic nuv_core GTest::gtest GTest::gtest_main)
  nuv_static_runtime(rapi_device_time_test)
  add_test(NAME rapi_device_time_test COMMAND rapi_device_time_test)
  set_tests_properties(rapi_device_time_test PROPERTIES ENVIRONMENT "TZ=Europe/Paris" TIMEOUT 120)
  nuv_uses_prefixes(rapi_device_time_test)
endif()
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/bench ${CMAKE_CURRENT_BINARY_DIR}/bench)
