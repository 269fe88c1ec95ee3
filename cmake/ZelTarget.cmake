# Per-target settings shared by every library, program, test and benchmark of the project.

if(ZEL_SANITIZE STREQUAL "")
  set(ZEL_SANITIZE_FLAGS "")
elseif(ZEL_SANITIZE STREQUAL "address,undefined")
  set(ZEL_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(ZEL_SANITIZE STREQUAL "thread")
  set(ZEL_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
else()
  message(FATAL_ERROR "ZEL_SANITIZE must be empty, 'address,undefined' or 'thread', not '${ZEL_SANITIZE}'")
endif()

function(zel_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(ZEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZEL_SANITIZE_FLAGS)
    target_compile_options(${target} PRIVATE ${ZEL_SANITIZE_FLAGS})
    target_link_options(${target} PRIVATE ${ZEL_SANITIZE_FLAGS})
  endif()
endfunction()

# zel_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Include paths are rooted at the project's top so headers read as "uecp/core/ByteBuffer.h".
function(zel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  zel_target_defaults(${name})
endfunction()

# zel_test(name SOURCES ... LIBS ... [LABEL unit|integration|gui] [TIMEOUT seconds])
# Every GoogleTest case becomes one CTest test, labelled so each kind keeps its own time-out.
function(zel_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    if(ARG_LABEL STREQUAL "unit")
      set(ARG_TIMEOUT 60)
    else()
      set(ARG_TIMEOUT 180)
    endif()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  zel_target_defaults(${name})
  # Compiled as the precompiled headers it reuses were: -fPIC, as Qt makes its users.
  target_compile_options(${name} PRIVATE -fPIC)
  target_precompile_headers(${name} REUSE_FROM zel_test_headers)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
