# Shell services: shell execute, shortcuts, special folders, change notices.
nuv_add_java_test(shelltest.ShellTest)
