# Mail, locale texts, splash removal and system fonts through the real DLL.
nuv_add_java_test(desktoptest.LocaleAndFontTest)

# Mail through stand-ins of MAPI32.DLL beside copies of the bridge host,
# which Wine loads before its own when told to prefer native MAPI32.
nuv_add_java_test(desktoptest.MailTest
  JVM_ARGS -Dnuv.bridge.host=${NUV_RIG_DIR}/mapi_standin/nuvhost.exe)
set_tests_properties(java.desktoptest.MailTest PROPERTIES ENVIRONMENT "WINEDLLOVERRIDES=mapi32=n,b")
nuv_add_java_test(desktoptest.MailWithoutEntryTest
  JVM_ARGS -Dnuv.bridge.host=${NUV_RIG_DIR}/mapi_no_entry/nuvhost.exe)
set_tests_properties(java.desktoptest.MailWithoutEntryTest PROPERTIES ENVIRONMENT "WINEDLLOVERRIDES=mapi32=n,b")
# A stand-in planted in the working folder and on PATH only, Wine's own
# MAPI32 not loaded: the safe search finds none. (Under Wine the plain search
# finds none either: the placeholder MAPI32.DLL of system32 comes before the
# working folder and PATH, and is refused as Wine's own.)
nuv_add_java_test(desktoptest.MailPlantedTest)
set_tests_properties(java.desktoptest.MailPlantedTest PROPERTIES
  WORKING_DIRECTORY ${NUV_RIG_DIR}/mapi_planted
  ENVIRONMENT "WINEDLLOVERRIDES=mapi32=n;WINEPATH=Z:${NUV_RIG_DIR}/mapi_planted;PATH=${NUV_RIG_DIR}/mapi_planted:$ENV{PATH}")
# No MAPI32 at all: Wine's own is disabled.
nuv_add_java_test(desktoptest.MailWithoutMapiTest)
set_tests_properties(java.desktoptest.MailWithoutMapiTest PROPERTIES ENVIRONMENT "WINEDLLOVERRIDES=mapi32=")

# The splash of a real launcher copy, taken down from the application's
# process in the same prefix and wineserver, on a screen.
nuv_add_java_test(desktoptest.SplashRemovalTest DISPLAY 800x600 TIMEOUT 240
  JVM_ARGS -Ddesktoptest.launcher=${NUV_TOP_BINARY_DIR}/win32/launcher/tests/tl_splash.exe
           -Ddesktoptest.vm=${NUV_RIG_DIR}/splash_vm.exe)
