# CPU benchmarks: 68000 programs run for a fixed number of emulated cycles.
file(RELATIVE_PATH kalmo_bench_cpu_source ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/cpu_mix.s)
kalmo_m68k_binary(bench_cpu_mix ${kalmo_bench_cpu_source} ORIGIN 0x400)
file(GLOB kalmo_bench_cpu_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/bench_cpu*.cpp)
add_executable(kalmo_bench_cpu ${kalmo_bench_cpu_sources})
target_link_libraries(kalmo_bench_cpu PRIVATE kalmo_cpu benchmark::benchmark)
add_dependencies(kalmo_bench_cpu bench_cpu_mix_bin)
target_compile_definitions(kalmo_bench_cpu PRIVATE
  KALMO_BENCH_CPU_PROGRAM="${CMAKE_CURRENT_BINARY_DIR}/bench_cpu_mix.bin")

# The program over the whole instruction set, linked at 0x1000.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/cpu_full_mix.s)
  file(RELATIVE_PATH kalmo_bench_cpu_full_source ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/cpu_full_mix.s)
  kalmo_m68k_binary(bench_cpu_full_mix ${kalmo_bench_cpu_full_source} ORIGIN 0x1000)
  add_dependencies(kalmo_bench_cpu bench_cpu_full_mix_bin)
  target_compile_definitions(kalmo_bench_cpu PRIVATE
    KALMO_BENCH_CPU_FULL_PROGRAM="${CMAKE_CURRENT_BINARY_DIR}/bench_cpu_full_mix.bin")
endif()
