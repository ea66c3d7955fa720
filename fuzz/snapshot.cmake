# libFuzzer target of the snapshot loader: fuzz/snapshot_load.cpp with its seed corpus in
# fuzz/corpus/snapshot_load/. The container and every chunk's loader are instrumented; the rest
# of the machine links as it is.
set(snapshot_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
file(GLOB snapshot_fuzzed_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/snapshot/snapshot_file.cpp
  ${PROJECT_SOURCE_DIR}/snapshot/shot_snapshot.cpp
  ${PROJECT_SOURCE_DIR}/*/*_snapshot.cpp)
add_library(kalmo_snapshot_fuzzed STATIC ${snapshot_fuzzed_sources})
target_include_directories(kalmo_snapshot_fuzzed PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(kalmo_snapshot_fuzzed PRIVATE -fsanitize=fuzzer-no-link,address,undefined)

add_executable(snapshot_load ${CMAKE_CURRENT_SOURCE_DIR}/snapshot_load.cpp)
target_compile_options(snapshot_load PRIVATE ${snapshot_fuzz_flags})
target_link_options(snapshot_load PRIVATE ${snapshot_fuzz_flags})
target_link_libraries(snapshot_load PRIVATE kalmo_snapshot_fuzzed kalmo_emu)
