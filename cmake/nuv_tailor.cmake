# Tailored copies of the launcher: the launcher's code with an application's
# launch line, CONFIG and splash bitmaps compiled in as resources.
#
#   nuv_tailored_launcher(<target>
#     [LAUNCH_LINE text | COMMAND_LINE text]
#     [CONFIG text]
#     [SPLASH name file [name file ...]]
#     [OUTPUT_DIR dir])
#
# makes <target>.exe, a 32-bit GUI program. The texts become resources of
# type "Text" named "LaunchLine" (or "CommandLine") and "CONFIG" holding
# exactly the bytes given (no terminator); each SPLASH file becomes a
# resource of type "SplashScreen" under its name. Files may be made by the
# build itself. Texts keep their semicolons: pass them as quoted arguments.
#
#   nuv_launcher_resources(<target> <same options but OUTPUT_DIR>)
#
# adds the same resources to any executable (test programs use it).

# Resource names go into the script unquoted (windres joins adjacent quoted
# strings), so they are kept to plain identifiers.
set(NUV_RESOURCE_NAME_REGEX "^[A-Za-z_][A-Za-z0-9_]*$")

# Parses the options by hand: cmake_parse_arguments drops empty values, and a
# launch line or CONFIG may be empty on purpose.
macro(_nuv_tailor_parse prefix)
  # Reads the calling function's ARGV<n> (_nuv_argc of them): passing them
  # on as arguments would split texts at their semicolons.
  set(${prefix}_HAVE_LAUNCH_LINE FALSE)
  set(${prefix}_HAVE_COMMAND_LINE FALSE)
  set(${prefix}_HAVE_CONFIG FALSE)
  set(${prefix}_HAVE_OUTPUT_DIR FALSE)
  set(${prefix}_SPLASH_NAMES "")
  set(${prefix}_SPLASH_FILES "")
  set(_mode "")
  set(_i 1)
  while(_i LESS _nuv_argc)
    set(_arg "${ARGV${_i}}")
    if(_arg MATCHES "^(LAUNCH_LINE|COMMAND_LINE|CONFIG|OUTPUT_DIR)$")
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
    elseif(_arg STREQUAL "SPLASH")
      set(_mode SPLASH)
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
endmacro()

# Writes text to file with exactly its bytes, touching the file only when
# they change (so that a reconfigure does not relink every copy).
function(_nuv_write_exact file text)
  file(WRITE "${file}.tmp" "${text}")
  file(COPY_FILE "${file}.tmp" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.tmp")
endfunction()

function(_nuv_add_resources target dir prefix)
  file(MAKE_DIRECTORY "${dir}")
  set(rc "")
  set(deps "")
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
  if(rc STREQUAL "")
    return() # windres refuses an empty script
  endif()
  _nuv_write_exact("${dir}/resources.rc" "${rc}")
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
  _nuv_add_resources(${target} "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources" T)
endfunction()

function(nuv_tailored_launcher target)
  set(_nuv_argc ${ARGC})
  _nuv_tailor_parse(T)
  add_executable(${target} WIN32 ${NUV_SOURCE_DIR}/launcher/main.cpp)
  target_link_libraries(${target} PRIVATE launcher_lib)
  nuv_static_runtime(${target})
  if(T_HAVE_OUTPUT_DIR)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${T_OUTPUT_DIR}")
  endif()
  _nuv_add_resources(${target} "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources" T)
endfunction()
