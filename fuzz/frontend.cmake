# libFuzzer targets of the user's files beyond the floppy images: the configuration stores, ROM
# and cartridge loading with their classification, and the archive listing and path walk. The
# code under test is compiled into the target with coverage; the rest of the program links as it
# is.
set(frontend_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
set(config_store_sources ${PROJECT_SOURCE_DIR}/frontend/config.cpp)
set(rom_image_sources ${PROJECT_SOURCE_DIR}/frontend/rom_list.cpp ${PROJECT_SOURCE_DIR}/machine/memory.cpp)
set(archive_walk_sources "")
foreach(target config_store rom_image archive_walk)
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp ${${target}_sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${frontend_fuzz_flags})
  target_link_options(${target} PRIVATE ${frontend_fuzz_flags})
  target_link_libraries(${target} PRIVATE kalmo_floppy_fuzzed kalmo_emu kalmo_platform_headless)
endforeach()
