# Tailored copies of the launcher: the launcher's code with an application's
# launch line, CONFIG, splash bitmaps, icon and version information compiled
# in as resources.
#
#   nuv_tailored_launcher(<target>
#     [LAUNCH_LINE text | COMMAND_LINE text]
#     [CONFIG text]
#     [SPLASH name file [name file ...]]
#     [ICON file.ico]
#     [VERSION KEY=VALUE [KEY=VALUE ...]]
#     [OUTPUT_DIR dir]
#     [CONSOLE])
#
# makes <target>.exe, a 32-bit GUI program with the launcher's manifest
# (with CONSOLE, the console launcher: a console program starting java.exe
# or nuv.exe in its console). The
# texts become resources of type "Text" named "LaunchLine" (or "CommandLine")
# and "CONFIG" holding exactly the bytes given (no terminator); each SPLASH
# file becomes a resource of type "SplashScreen" under its name; the ICON
# file's images become the copy's icon (group 1). VERSION gives the version
# resource exactly these strings (keys as nuv-tailor's --version takes them);
# without it the copy carries the launcher's own. Files may be made by the
# build itself. Texts keep their semicolons: pass them as quoted arguments.
#
#   nuv_launcher_resources(<target> <same options but OUTPUT_DIR>)
#
# adds the same resources to any executable (test programs use it); it gets
# no manifest and, without VERSION, no version resource.
#
#   nuv_version_resource(<target> KEY=VALUE...)
#
# gives a program of the build version information: ProductName "nuv" and
# the version in VERSION, with the strings given added.

# Resource names go into the script unquoted (windres joins adjacent quoted
# strings), so they are kept to plain identifiers.
set(NUV_RESOURCE_NAME_REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
set(NUV_VERSION_KEYS CompanyName FileDescription FileVersion InternalName LegalCopyright LegalTrademarks
  OriginalFilename ProductName ProductVersion Comments)
file(STRINGS ${NUV_SOURCE_DIR}/VERSION NUV_VERSION LIMIT_COUNT 1)
string(STRIP "${NUV_VERSION}" NUV_VERSION)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${NUV_SOURCE_DIR}/VERSION)

# Parses the options by hand: cmake_parse_arguments drops empty values, and a
# launch line or CONFIG may be empty on purpose.
macro(_nuv_tailor_parse prefix)
  # Reads the calling function's ARGV<n> (_nuv_argc of them): passing them
  # on as arguments would split texts at their semicolons.
  set(${prefix}_HAVE_LAUNCH_LINE FALSE)
  set(${prefix}_HAVE_COMMAND_LINE FALSE)
  set(${prefix}_HAVE_CONFIG FALSE)
  set(${prefix}_HAVE_OUTPUT_DIR FALSE)
  set(${prefix}_HAVE_ICON FALSE)
  set(${prefix}_CONSOLE FALSE)
  set(${prefix}_SPLASH_NAMES "")
  set(${prefix}_SPLASH_FILES "")
  set(${prefix}_VERSION_COUNT 0)  # entries in ${prefix}_VERSION_<n>: a list would split them
  set(${prefix}_VERSION_KEYS "")
  set(_mode "")
  set(_i 1)
  while(_i LESS _nuv_argc)
    set(_arg "${ARGV${_i}}")
    if(_arg MATCHES "^(LAUNCH_LINE|COMMAND_LINE|CONFIG|OUTPUT_DIR|ICON)$")
      if(${prefix}_HAVE_${_arg})
        message(FATAL_ERROR "${target}: ${_arg} given twice")
      endif()
      math(EXPR _i "${_i} + 1")
      if(NOT _i LESS _nuv_argc)
        message(FATAL_ERROR "${target}: ${_arg} needs a value")
      endif()
      set(${prefix}_${_arg} "${ARGV${_i}}")
      set(${prefix}_HAVE_${_arg} TRUE)
      set(_mode "")
    elseif(_arg STREQUAL "CONSOLE")
      set(${prefix}_CONSOLE TRUE)
      set(_mode "")
    elseif(_arg STREQUAL "SPLASH" OR _arg STREQUAL "VERSION")
      set(_mode ${_arg})
    elseif(_mode STREQUAL "VERSION")
      _nuv_version_entry(_arg ${prefix})
    elseif(_mode STREQUAL "SPLASH")
      math(EXPR _j "${_i} + 1")
      if(NOT _j LESS _nuv_argc)
        message(FATAL_ERROR "${target}: SPLASH ${_arg} needs a file")
      endif()
      if(NOT _arg MATCHES "${NUV_RESOURCE_NAME_REGEX}")
        message(FATAL_ERROR "${target}: splash name '${_arg}' is not a plain identifier")
      endif()
      list(FIND ${prefix}_SPLASH_NAMES "${_arg}" _dup)
      if(NOT _dup EQUAL -1)
        message(FATAL_ERROR "${target}: splash name '${_arg}' given twice")
      endif()
      list(APPEND ${prefix}_SPLASH_NAMES "${_arg}")
      set(_file "${ARGV${_j}}")
      cmake_path(ABSOLUTE_PATH _file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND ${prefix}_SPLASH_FILES "${_file}")
      set(_i ${_j})
    else()
      message(FATAL_ERROR "${target}: unexpected argument '${_arg}'")
    endif()
    math(EXPR _i "${_i} + 1")
  endwhile()
  if(${prefix}_HAVE_LAUNCH_LINE AND ${prefix}_HAVE_COMMAND_LINE)
    message(FATAL_ERROR "${target}: give LAUNCH_LINE or COMMAND_LINE, not both")
  endif()
  if(${prefix}_HAVE_ICON)
    cmake_path(ABSOLUTE_PATH ${prefix}_ICON BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
endmacro()

# One KEY=VALUE of VERSION (in the variable named var), checked as
# nuv-tailor checks --version.
macro(_nuv_version_entry var prefix)
  string(FIND "${${var}}" "=" _eq)
  if(_eq EQUAL -1)
    message(FATAL_ERROR "${target}: VERSION entry '${${var}}' is not KEY=VALUE")
  endif()
  string(SUBSTRING "${${var}}" 0 ${_eq} _key)
  if(NOT _key IN_LIST NUV_VERSION_KEYS)
    string(REPLACE ";" ", " _allowed "${NUV_VERSION_KEYS}")
    message(FATAL_ERROR "${target}: VERSION key '${_key}' is not one of ${_allowed}")
  endif()
  if(_key IN_LIST ${prefix}_VERSION_KEYS)
    message(FATAL_ERROR "${target}: VERSION key ${_key} given twice")
  endif()
  list(APPEND ${prefix}_VERSION_KEYS ${_key})
  math(EXPR ${prefix}_VERSION_COUNT "${${prefix}_VERSION_COUNT} + 1")
  set(${prefix}_VERSION_${${prefix}_VERSION_COUNT} "${${var}}")
endmacro()

# "a.b.c.d" as the four numbers of VS_FIXEDFILEINFO ("a,b,c,d"), missing parts
# 0; text that is not one to four numbers of 0-65535 gives "0,0,0,0".
function(_nuv_fixed_version text out)
  set(result 0,0,0,0)
  # The leading numbers only, as nuv-tailor reads them ("1.0.0-SNAPSHOT").
  if(text MATCHES "^([0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?)([^.0-9].*|\\.[^0-9].*|\\.)?$")
    string(REPLACE "." ";" parts "${CMAKE_MATCH_1}")
    set(result "")
    foreach(p IN LISTS parts)
      string(REGEX REPLACE "^0+([0-9])" "\\1" p "${p}")
      string(LENGTH "${p}" n)
      if(n GREATER 5 OR p GREATER 65535)
        set(result 0,0,0,0)
        break()
      endif()
      list(APPEND result ${p})
    endforeach()
    if(NOT result STREQUAL "0,0,0,0")
      list(LENGTH result n)
      while(n LESS 4)
        list(APPEND result 0)
        math(EXPR n "${n} + 1")
      endwhile()
      string(REPLACE ";" "," result "${result}")
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The VERSIONINFO statement of the entries ${prefix}_VERSION_1.._COUNT.
function(_nuv_version_rc prefix out)
  set(file_version 0,0,0,0)
  set(product_version 0,0,0,0)
  set(values "")
  foreach(n RANGE 1 ${${prefix}_VERSION_COUNT})
    set(entry "${${prefix}_VERSION_${n}}")
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} key)
    math(EXPR eq "${eq} + 1")
    string(SUBSTRING "${entry}" ${eq} -1 value)
    if(key STREQUAL "FileVersion")
      _nuv_fixed_version("${value}" file_version)
    elseif(key STREQUAL "ProductVersion")
      _nuv_fixed_version("${value}" product_version)
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\"\"" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    string(REPLACE "\r" "\\r" value "${value}")
    string(APPEND values "      VALUE \"${key}\", \"${value}\"\n")
  endforeach()
  # The fixed fields as nuv-tailor writes them: a 32-bit Windows application.
  set(${out} "1 VERSIONINFO
FILEVERSION ${file_version}
PRODUCTVERSION ${product_version}
FILEFLAGSMASK 0x3f
FILEFLAGS 0
FILEOS 0x40004
FILETYPE 1
FILESUBTYPE 0
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"040904b0\"
    BEGIN
${values}    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x409, 1200
  END
END
" PARENT_SCOPE)
endfunction()

# Writes text to file with exactly its bytes, touching the file only when
# they change (so that a reconfigure does not relink every copy).
function(_nuv_write_exact file text)
  file(WRITE "${file}.tmp" "${text}")
  file(COPY_FILE "${file}.tmp" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.tmp")
endfunction()

# launcher: the program is the launcher or a copy of it: it gets the
# launcher's manifest and, without VERSION, the launcher's version.
function(_nuv_add_resources target dir prefix launcher)
  file(MAKE_DIRECTORY "${dir}")
  set(rc "")
  set(deps "")
  if(launcher)
    set(manifest "${NUV_SOURCE_DIR}/launcher/launcher.manifest")
    string(APPEND rc "1 24 \"${manifest}\"\n")
    list(APPEND deps "${manifest}")
    if(${prefix}_VERSION_COUNT EQUAL 0)
      _nuv_launcher_version(${prefix})
    endif()
  endif()
  foreach(kind LAUNCH_LINE COMMAND_LINE CONFIG)
    if(${prefix}_HAVE_${kind})
      if(kind STREQUAL "LAUNCH_LINE")
        set(name LaunchLine)
      elseif(kind STREQUAL "COMMAND_LINE")
        set(name CommandLine)
      else()
        set(name CONFIG)
      endif()
      _nuv_write_exact("${dir}/${name}.txt" "${${prefix}_${kind}}")
      string(APPEND rc "${name} Text \"${dir}/${name}.txt\"\n")
      list(APPEND deps "${dir}/${name}.txt")
    endif()
  endforeach()
  foreach(name file IN ZIP_LISTS ${prefix}_SPLASH_NAMES ${prefix}_SPLASH_FILES)
    if(file MATCHES "[\"\\\\]")
      message(FATAL_ERROR "${target}: splash file path '${file}' holds a quote or backslash")
    endif()
    string(APPEND rc "${name} SplashScreen \"${file}\"\n")
    list(APPEND deps "${file}")
  endforeach()
  if(${prefix}_HAVE_ICON)
    if(${prefix}_ICON MATCHES "[\"\\\\]")
      message(FATAL_ERROR "${target}: icon file path '${${prefix}_ICON}' holds a quote or backslash")
    endif()
    string(APPEND rc "1 ICON \"${${prefix}_ICON}\"\n")
    list(APPEND deps "${${prefix}_ICON}")
  endif()
  if(NOT ${prefix}_VERSION_COUNT EQUAL 0)
    _nuv_version_rc(${prefix} version)
    string(APPEND rc "${version}")
  endif()
  if(rc STREQUAL "")
    return() # windres refuses an empty script
  endif()
  # Version strings are UTF-8 here and UTF-16 in the resource.
  _nuv_write_exact("${dir}/resources.rc" "#pragma code_page(65001)\n${rc}")
  # windres reports no dependencies of its own.
  set_source_files_properties("${dir}/resources.rc" PROPERTIES OBJECT_DEPENDS "${deps}")
  target_sources(${target} PRIVATE "${dir}/resources.rc")
endfunction()

function(nuv_launcher_resources target)
  set(_nuv_argc ${ARGC})
  _nuv_tailor_parse(T)
  if(T_HAVE_OUTPUT_DIR)
    message(FATAL_ERROR "nuv_launcher_resources: OUTPUT_DIR belongs to nuv_tailored_launcher")
  endif()
  _nuv_add_resources(${target} "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources" T FALSE)
endfunction()

# The launcher's own version strings, into ${prefix}_VERSION_n.
macro(_nuv_launcher_version prefix)
  set(${prefix}_VERSION_COUNT 0)
  set(${prefix}_VERSION_KEYS "")
  if(${prefix}_CONSOLE)
    set(_own "FileDescription=nuv console launcher: starts a nuv command-line application"
      "InternalName=launcher-console" "OriginalFilename=launcher-console.exe")
  else()
    set(_own "FileDescription=nuv launcher: starts a nuv application" "InternalName=launcher"
      "OriginalFilename=launcher.exe")
  endif()
  foreach(_entry "ProductName=nuv" "ProductVersion=${NUV_VERSION}" "FileVersion=${NUV_VERSION}" ${_own})
    _nuv_version_entry(_entry ${prefix})
  endforeach()
endmacro()

function(nuv_version_resource target)
  set(V_VERSION_COUNT 0)
  set(V_VERSION_KEYS "")
  foreach(entry "ProductName=nuv" "ProductVersion=${NUV_VERSION}" "FileVersion=${NUV_VERSION}" ${ARGN})
    _nuv_version_entry(entry V)
  endforeach()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
  file(MAKE_DIRECTORY "${dir}")
  _nuv_version_rc(V rc)
  _nuv_write_exact("${dir}/version.rc" "#pragma code_page(65001)\n${rc}")
  target_sources(${target} PRIVATE "${dir}/version.rc")
endfunction()

function(nuv_tailored_launcher target)
  set(_nuv_argc ${ARGC})
  _nuv_tailor_parse(T)
  if(T_CONSOLE)
    add_executable(${target} ${NUV_SOURCE_DIR}/launcher/main.cpp)
    target_compile_definitions(${target} PRIVATE NUV_CONSOLE_LAUNCHER)
  else()
    add_executable(${target} WIN32 ${NUV_SOURCE_DIR}/launcher/main.cpp)
  endif()
  target_link_libraries(${target} PRIVATE launcher_lib)
  nuv_static_runtime(${target})
  # No symbol table: a resource update moves the sections after .rsrc and
  # would leave the header pointing at a table that is no longer there.
  target_link_options(${target} PRIVATE -s)
  if(T_HAVE_OUTPUT_DIR)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${T_OUTPUT_DIR}")
  endif()
  _nuv_add_resources(${target} "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources" T TRUE)
endfunction()
