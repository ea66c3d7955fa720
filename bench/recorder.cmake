# Recorders: the per-frame cost of a movie recording (grab, 24-bit frame, AVI frame) and of a
# GIF screenshot.
add_executable(bench_recorder ${CMAKE_CURRENT_LIST_DIR}/bench_recorder.cpp)
target_link_libraries(bench_recorder PRIVATE kalmo_headless_machine benchmark::benchmark
                      benchmark::benchmark_main)
