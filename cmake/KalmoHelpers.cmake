# Shared build helpers: test executables and fixtures assembled from sources in the repo.

find_program(KALMO_M68K_AS m68k-linux-gnu-as)
find_program(KALMO_M68K_LD m68k-linux-gnu-ld)
find_program(KALMO_M68K_OBJCOPY m68k-linux-gnu-objcopy)
find_program(KALMO_DASM dasm)

# kalmo_add_gtest(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [DEPENDS target...] [ENV VAR=value...])
# One GoogleTest executable, registered as one CTest test named NAME.
function(kalmo_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;DEPENDS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KALMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KALMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endif()
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()

# kalmo_m68k_binary(NAME SOURCE [ORIGIN addr])
# Assembles a 68000 source with m68k-linux-gnu-as -m68000, links it at ORIGIN (default 0)
# and writes the flat binary ${CMAKE_CURRENT_BINARY_DIR}/NAME.bin; the target NAME_bin builds it.
function(kalmo_m68k_binary name source)
  cmake_parse_arguments(ARG "" "ORIGIN" "" ${ARGN})
  if(NOT ARG_ORIGIN)
    set(ARG_ORIGIN 0)
  endif()
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${name}.o)
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${KALMO_M68K_AS} -m68000 -o ${obj} ${src}
    COMMAND ${KALMO_M68K_LD} -Ttext=${ARG_ORIGIN} -o ${elf} ${obj}
    COMMAND ${KALMO_M68K_OBJCOPY} -O binary ${elf} ${bin}
    DEPENDS ${src}
    COMMENT "Assembling 68000 fixture ${name}"
    VERBATIM)
  add_custom_target(${name}_bin DEPENDS ${bin})
endfunction()

# kalmo_hd6301_binary(NAME SOURCE)
# Assembles an HD6301 source with dasm (the source selects "processor hd6303") into the raw
# binary ${CMAKE_CURRENT_BINARY_DIR}/NAME.bin; the target NAME_bin builds it.
function(kalmo_hd6301_binary name source)
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${KALMO_DASM} ${src} -f3 -o${bin}
    DEPENDS ${src}
    COMMENT "Assembling HD6301 program ${name}"
    VERBATIM)
  add_custom_target(${name}_bin DEPENDS ${bin})
endfunction()
