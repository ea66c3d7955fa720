# Renderer cost per frame.
add_executable(bench_video ${CMAKE_CURRENT_LIST_DIR}/bench_video.cpp)
target_link_libraries(bench_video PRIVATE kalmo_video benchmark::benchmark benchmark::benchmark_main)

# Whole frames of the machine with rendering on: the border fixture ROM, each frame rendered.
kalmo_m68k_binary(border_fixture_bench ../tests/video/border_fixture.s ORIGIN 0xFC0000)
add_executable(bench_video_machine ${CMAKE_CURRENT_LIST_DIR}/bench_video_machine.cpp)
target_link_libraries(bench_video_machine PRIVATE kalmo_emu benchmark::benchmark
                      benchmark::benchmark_main)
target_compile_definitions(bench_video_machine PRIVATE
  KALMO_BORDER_FIXTURE="${CMAKE_CURRENT_BINARY_DIR}/border_fixture_bench.bin")
add_dependencies(bench_video_machine border_fixture_bench_bin)
