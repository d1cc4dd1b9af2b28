# Build rules shared by the subsystems.

set(NUV_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
if(NOT NUV_JAVA_HOME)
  set(NUV_JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64)
endif()
if(NOT NUV_WINEPREFIX)
  set(NUV_WINEPREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
endif()
if(NOT NUV_STAGE_DIR)
  set(NUV_STAGE_DIR ${CMAKE_BINARY_DIR}/dist)
endif()
if(NOT NUV_TOP_BINARY_DIR)
  set(NUV_TOP_BINARY_DIR ${CMAKE_BINARY_DIR})
endif()

set(NUV_WINE_RUN ${NUV_SOURCE_DIR}/tools/wine-run)

# Tests that run Windows programs wait for the rig's prefixes to be up
# (the superbuild's rig.prefixes_up).
function(nuv_uses_prefixes)
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED nuv_prefixes)
endfunction()

if(WIN32)
  if(CMAKE_CROSSCOMPILING)
    # Windows programs run under Wine, for tests and for test discovery alike.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${NUV_WINE_RUN} ${NUV_WINEPREFIX})
  endif()
  add_compile_definitions(NOMINMAX _WIN32_WINNT=0x0601)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  # jni.h from the JDK; its Windows half (jni_md.h) is our own.
  set(NUV_JNI_INCLUDES ${NUV_SOURCE_DIR}/include/jni_win ${NUV_JAVA_HOME}/include)
endif()

# Static C and C++ runtimes: the binaries import only Windows system DLLs.
function(nuv_static_runtime target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()

# A JNI DLL made of the object libraries given; only JNIEXPORT functions are
# exported, under their undecorated JNI names.
function(nuv_add_jni_dll name)
  set(objs "")
  foreach(lib IN LISTS ARGN)
    list(APPEND objs $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(${name} SHARED ${objs})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -Wl,--exclude-all-symbols -Wl,--kill-at)
  nuv_static_runtime(${name})
endfunction()

# Adds object libraries to the java_nuv64 DLL.
function(nuv_dll_part)
  set_property(GLOBAL APPEND PROPERTY NUV_DLL_PARTS ${ARGN})
endfunction()

# Copies a deliverable into the staging folder after each build.
# The staged deliverable carries no debug sections: they go to
# <stage>-symbols/NAME.debug, which the file names by a debug link.
function(nuv_stage target)
  set(staged ${NUV_STAGE_DIR}/$<TARGET_FILE_NAME:${target}>)
  set(symbols ${NUV_STAGE_DIR}-symbols/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NUV_STAGE_DIR} ${NUV_STAGE_DIR}-symbols
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${symbols}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${symbols} $<TARGET_FILE:${target}> ${staged}
    VERBATIM)
endfunction()

if(WIN32 AND BUILD_TESTING)
  if(NOT TARGET gtest)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
  include(GoogleTest)
  # A GoogleTest program run under Wine, its tests discovered one by one.
  #   nuv_add_gtest(name sources... [DISPLAY WxH])
  # DISPLAY runs each test on a fresh Xvfb screen of that size (windows,
  # message boxes), in a Wine prefix of its own, one test at a time: the
  # prefix's desktop process lives on the screen of the program that started
  # it, and one started without a screen (any test of the main prefix) makes
  # every later window fail.
  function(nuv_add_gtest name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "DISPLAY" "")
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    nuv_static_runtime(${name})
    set(properties PROPERTIES FIXTURES_REQUIRED nuv_prefixes)
    if(ARG_DISPLAY)
      # gui-run: a wineserver of its own per run, which takes this screen's size.
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
        "${NUV_SOURCE_DIR}/tools/gui-run;${ARG_DISPLAY};${NUV_WINEPREFIX}-display")
      list(APPEND properties RESOURCE_LOCK nuv_display)
    endif()
    # Test names as gtest gives them: CMake's "pretty values" leave a raw
    # dump of each parameter in names that have a name generator.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
      ${properties})
  endfunction()
endif()

if(NUV_TARGET STREQUAL "win32")
  # Tailored copies of the launcher (nuv_tailored_launcher).
  include(${CMAKE_CURRENT_LIST_DIR}/nuv_tailor.cmake)
endif()
