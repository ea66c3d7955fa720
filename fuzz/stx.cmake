# libFuzzer target of our STX library (platform/stx), instrumented whole: it needs nothing else.
add_executable(stx_library ${CMAKE_CURRENT_SOURCE_DIR}/stx_library.cpp
  ${PROJECT_SOURCE_DIR}/platform/stx/stx_format.cpp
  ${PROJECT_SOURCE_DIR}/platform/stx/stx_library.cpp)
target_include_directories(stx_library PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(stx_library PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
target_link_options(stx_library PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
