# Machine benchmark: whole frames of the headless machine on the fixture ROM and on a CPU-bound
# loop (emulated seconds per host second).
file(RELATIVE_PATH kalmo_bench_machine_roms ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/roms)
kalmo_m68k_binary(bench_fixture_tos ${kalmo_bench_machine_roms}/fixture_tos.s ORIGIN 0xFC0000)
kalmo_m68k_binary(bench_cpu_loop ${kalmo_bench_machine_roms}/cpu_loop.s ORIGIN 0xFC0000)
kalmo_m68k_binary(bench_cpu_bound ${kalmo_bench_machine_roms}/cpu_bound.s ORIGIN 0xFC0000)
add_executable(kalmo_bench_machine ${CMAKE_CURRENT_LIST_DIR}/bench_machine.cpp)
target_link_libraries(kalmo_bench_machine PRIVATE kalmo_headless_machine benchmark::benchmark benchmark::benchmark_main)
add_dependencies(kalmo_bench_machine bench_fixture_tos_bin bench_cpu_loop_bin bench_cpu_bound_bin)
target_compile_definitions(kalmo_bench_machine PRIVATE KALMO_BENCH_ROM_DIR="${CMAKE_CURRENT_BINARY_DIR}"
                           KALMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Host instructions per frame, counted by callgrind (the stable figure on a noisy machine):
# `cmake --build build --target bench_frame_instructions`.
find_program(KALMO_VALGRIND valgrind)
if(KALMO_VALGRIND)
  add_custom_target(bench_frame_instructions
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/frame_instructions ${PROJECT_BINARY_DIR}/kalmo-headless
            ${CMAKE_CURRENT_BINARY_DIR}/bench_cpu_bound.bin ${PROJECT_SOURCE_DIR}
    DEPENDS kalmo-headless bench_cpu_bound_bin
    USES_TERMINAL)
endif()
