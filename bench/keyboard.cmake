# Keyboard processor: the built-in firmware run through emulated frames as the scheduler runs it.
add_executable(kalmo_bench_keyboard ${CMAKE_CURRENT_LIST_DIR}/bench_keyboard.cpp)
target_link_libraries(kalmo_bench_keyboard PRIVATE kalmo_keyboard kalmo_machine kalmo_cpu
  benchmark::benchmark benchmark::benchmark_main)
