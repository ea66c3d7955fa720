# libFuzzer targets of our STX library (platform/stx), instrumented whole: they need nothing else.
#   stx_library: arbitrary image files;  stx_state: arbitrary state blocks from snapshots.
foreach(target stx_library stx_state)
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp
    ${PROJECT_SOURCE_DIR}/platform/stx/stx_format.cpp
    ${PROJECT_SOURCE_DIR}/platform/stx/stx_library.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
endforeach()
