# Java classes and Java tests. Every .java file under tests/java/framework
# goes into nuv.jar, the bridge's Java side into nuvbridge.jar, every .java
# under tests/java/tests (JUnit 5 tests and the test-only native classes of
# package nuvtest) into nuvtests.jar, tests/java/examples into examples.jar.
set(NUV_JAVA ${NUV_JAVA_HOME}/bin/java)
set(NUV_JAVAC ${NUV_JAVA_HOME}/bin/javac)
set(NUV_JAR_TOOL ${NUV_JAVA_HOME}/bin/jar)
set(NUV_JUNIT_JAR /usr/share/java/junit-platform-console-standalone.jar)
set(NUV_JAVA_DIR ${CMAKE_BINARY_DIR}/java)
set(NUV_RIG_DIR ${NUV_TOP_BINARY_DIR}/rig)

# nuv_java_jar(name SOURCES_DIR dir [CLASSPATH jars...] [DEPENDS targets...])
function(nuv_java_jar name)
  cmake_parse_arguments(J "" "SOURCES_DIR" "CLASSPATH;DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${J_SOURCES_DIR}/*.java)
  set(jar ${NUV_JAVA_DIR}/${name}.jar)
  set(classes ${NUV_JAVA_DIR}/${name}-classes)
  list(JOIN J_CLASSPATH ":" cp)
  set(cp_args "")
  if(cp)
    set(cp_args -cp ${cp})
  endif()
  # Service registrations (META-INF/services) go into the jar as they are.
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${J_SOURCES_DIR}/META-INF/*)
  set(copy_resources "")
  if(resources)
    set(copy_resources COMMAND ${CMAKE_COMMAND} -E copy_directory ${J_SOURCES_DIR}/META-INF ${classes}/META-INF)
  endif()
  if(sources)
    add_custom_command(OUTPUT ${jar}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${classes}
      COMMAND ${NUV_JAVAC} -encoding UTF-8 --release 17 -Xlint:-options -d ${classes} ${cp_args} ${sources}
      ${copy_resources}
      COMMAND ${NUV_JAR_TOOL} cf ${jar} -C ${classes} .
      DEPENDS ${sources} ${resources} ${J_CLASSPATH}
      COMMENT "Compiling ${name}.jar"
      VERBATIM)
  else()
    add_custom_command(OUTPUT ${jar}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${classes}
      COMMAND ${NUV_JAR_TOOL} cf ${jar} -C ${classes} .
      VERBATIM)
  endif()
  add_custom_target(${name}_jar ALL DEPENDS ${jar} ${J_DEPENDS})
endfunction()

nuv_java_jar(nuv SOURCES_DIR ${NUV_SOURCE_DIR}/tests/java/framework)
nuv_java_jar(nuvbridge SOURCES_DIR ${NUV_SOURCE_DIR}/tests/jvmbridge/jvm/java)
nuv_java_jar(nuvtests SOURCES_DIR ${NUV_SOURCE_DIR}/tests/java/tests
  CLASSPATH ${NUV_JAVA_DIR}/nuv.jar ${NUV_JAVA_DIR}/nuvbridge.jar ${NUV_JUNIT_JAR})
nuv_java_jar(examples SOURCES_DIR ${NUV_SOURCE_DIR}/tests/java/examples
  CLASSPATH ${NUV_JAVA_DIR}/nuv.jar)

set(NUV_JAVA_CLASSPATH ${NUV_JUNIT_JAR}:${NUV_JAVA_DIR}/nuv.jar:${NUV_JAVA_DIR}/nuvbridge.jar:${NUV_JAVA_DIR}/nuvtests.jar)

# What -Xcheck:jni prints for JNI misuse; a local reference count beyond
# the capacity ensured for it, which the JVM bridge reports itself in the
# JVM's form (whether the JVM does depends on its version), among them.
set(NUV_JNI_WARNINGS "WARNING in native method|FATAL ERROR in native method|Warning: Calling other JNI functions|WARNING: JNI local refs")

# nuv_add_java_test(<TestClass> [DLL <path>] [TIMEOUT <seconds>]
#                   [JVM_ARGS <args>...] [DISPLAY <WxH>])
# Runs one JUnit 5 class in its own JVM, with -Xcheck:jni, against
# build/dist/java_nuv64.dll or the DLL given. Fails on a failed test, a
# non-zero exit, or any JNI misuse the JVM reports. Tests read the rig's
# places from the properties nuv.rig.dir, nuv.wine.run and nuv.wineprefix.
# JVM_ARGS go to the JVM before the class path (-Dnuv.bridge.host=...).
# DISPLAY runs the JVM on a fresh Xvfb screen of that size with the bridge
# host in the prefix of the screen tests and a wineserver of its own, one
# screen test at a time (tools/gui-run).
# (EXPECT_OUTPUT <regex>, for the rig's own tests: pass only when the
# output shows it, whatever else happens.)
function(nuv_add_java_test class)
  cmake_parse_arguments(T "" "DLL;TIMEOUT;EXPECT_OUTPUT;DISPLAY" "JVM_ARGS" ${ARGN})
  set(dll_arg "")
  if(T_DLL)
    set(dll_arg -Dnuv.bridge.dll=${T_DLL})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(prefix ${NUV_WINEPREFIX})
  set(screen "")
  if(T_DISPLAY)
    set(prefix ${NUV_WINEPREFIX}-display)
    set(screen ${NUV_SOURCE_DIR}/tools/gui-run ${T_DISPLAY} ${prefix} --linux)
  endif()
  # tools/java-test: a thread dump and the prefix's processes before the
  # time-out, instead of a silent kill.
  add_test(NAME java.${class}
    COMMAND ${screen} ${NUV_SOURCE_DIR}/tools/java-test ${T_TIMEOUT} ${prefix} ${NUV_JAVA} -Xcheck:jni -Xshare:auto -XX:TieredStopAtLevel=1
      -Djava.library.path=${NUV_RIG_DIR} ${dll_arg}
      -Dnuv.rig.dir=${NUV_RIG_DIR} -Dnuv.wine.run=${NUV_WINE_RUN} -Dnuv.wineprefix=${prefix}
      -Dnuv.bridge.wineprefix=${prefix} ${T_JVM_ARGS}
      -cp ${NUV_JAVA_CLASSPATH}
      org.junit.platform.console.ConsoleLauncher
      --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests
      --select-class ${class})
  if(T_DISPLAY)
    set_tests_properties(java.${class} PROPERTIES RESOURCE_LOCK nuv_display)
  endif()
  nuv_uses_prefixes(java.${class})
  if(T_EXPECT_OUTPUT)
    set_tests_properties(java.${class} PROPERTIES TIMEOUT ${T_TIMEOUT} PASS_REGULAR_EXPRESSION "${T_EXPECT_OUTPUT}")
  else()
    set_tests_properties(java.${class} PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      FAIL_REGULAR_EXPRESSION "${NUV_JNI_WARNINGS}")
  endif()
endfunction()
