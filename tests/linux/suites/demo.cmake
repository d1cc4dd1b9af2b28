# The main job's pieces: Zorbit started by its launcher end to end (its own
# prefix and screen, one run at a time), the launcher's answers to bad
# set-ups, Zorbit on a runtime it ships itself, and the release archive. A demo
# run passes by its exit status (0 only after its SUCCESS line), as tools/main does.
foreach(code 0 7)
  add_test(NAME demo.ZorbitEndToEnd_exit_${code} COMMAND ${NUV_SOURCE_DIR}/tools/demo ${code})
  set_tests_properties(demo.ZorbitEndToEnd_exit_${code} PROPERTIES
    TIMEOUT 300 RESOURCE_LOCK nuv_demo FAIL_REGULAR_EXPRESSION "demo: FAILED")
  nuv_uses_prefixes(demo.ZorbitEndToEnd_exit_${code})
endforeach()
foreach(bad no-java javaw-exits)
  add_test(NAME demo.BadSetup_${bad} COMMAND ${NUV_SOURCE_DIR}/tools/demo --bad-setup ${bad})
  set_tests_properties(demo.BadSetup_${bad} PROPERTIES
    TIMEOUT 300 RESOURCE_LOCK nuv_demo FAIL_REGULAR_EXPRESSION "demo: FAILED")
  nuv_uses_prefixes(demo.BadSetup_${bad})
endforeach()
add_test(NAME demo.BundledRuntime COMMAND ${NUV_SOURCE_DIR}/tools/demo --bundled-runtime 5)
set_tests_properties(demo.BundledRuntime PROPERTIES
  TIMEOUT 300 RESOURCE_LOCK nuv_demo FAIL_REGULAR_EXPRESSION "demo: FAILED")
add_test(NAME release.ArchiveHoldsTheDeliverables COMMAND ${NUV_SOURCE_DIR}/tools/check-release)
set_tests_properties(release.ArchiveHoldsTheDeliverables PROPERTIES TIMEOUT 120 RESOURCE_LOCK nuv_release)
# The archive's example, unpacked, runs as shipped (with the demo's stand-in
# runtime), its natives and nuv-tailor.exe the archive's.
add_test(NAME release.ExampleRunsFromTheArchive
  COMMAND sh -c "set -e; \"$1/tools/release\" --no-build >/dev/null; d=$(mktemp -d); trap 'rm -rf \"$d\"' EXIT;
                 unzip -q \"$1\"/build/nuv-*-win.zip -d \"$d\";
                 \"$1/tools/demo\" --from-archive \"$d\"/nuv-*-win 4" sh ${NUV_SOURCE_DIR})
set_tests_properties(release.ExampleRunsFromTheArchive PROPERTIES
  TIMEOUT 300 RESOURCE_LOCK "nuv_demo;nuv_release" FAIL_REGULAR_EXPRESSION "demo: FAILED"
  PASS_REGULAR_EXPRESSION "demo: SUCCESS")
nuv_uses_prefixes(release.ExampleRunsFromTheArchive)
add_test(NAME demo.LeavesNoProcess COMMAND ${NUV_SOURCE_DIR}/tests/linux/demo-leaves-nothing)
set_tests_properties(demo.LeavesNoProcess PROPERTIES
  TIMEOUT 400 RESOURCE_LOCK nuv_demo PASS_REGULAR_EXPRESSION "demo-leaves-nothing: SUCCESS"
  FAIL_REGULAR_EXPRESSION "FAILED")
nuv_uses_prefixes(demo.LeavesNoProcess)
add_test(NAME demo.ReadmeWorkedExample COMMAND ${NUV_SOURCE_DIR}/tools/acme-example)
set_tests_properties(demo.ReadmeWorkedExample PROPERTIES
  TIMEOUT 300 RESOURCE_LOCK nuv_demo PASS_REGULAR_EXPRESSION "acme-example: SUCCESS" FAIL_REGULAR_EXPRESSION "FAILED")
