# libFuzzer targets of the floppy subsystem. Each fuzz/<name>.cpp is the target <name>, with its
# seed corpus in fuzz/corpus/<name>/ (fuzz/run relies on this naming).
set(floppy_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

# The floppy code itself, instrumented for coverage; the rest of the machine links as it is.
file(GLOB floppy_fuzzed_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/floppy/*.cpp)
add_library(kalmo_floppy_fuzzed STATIC ${floppy_fuzzed_sources})
target_include_directories(kalmo_floppy_fuzzed PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(kalmo_floppy_fuzzed PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
target_link_libraries(kalmo_floppy_fuzzed PUBLIC kalmo_cpu kalmo_host_file)

foreach(target floppy_inflate floppy_zip floppy_image)
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp)
  target_compile_options(${target} PRIVATE ${floppy_fuzz_flags})
  target_link_options(${target} PRIVATE ${floppy_fuzz_flags})
  target_link_libraries(${target} PRIVATE kalmo_floppy_fuzzed)
endforeach()
# Loading images reaches emulated RAM and the MFP image of the machine.
target_link_libraries(floppy_image PRIVATE kalmo_emu)
