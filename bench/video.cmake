# Renderer cost per frame.
add_executable(bench_video ${CMAKE_CURRENT_LIST_DIR}/bench_video.cpp)
target_link_libraries(bench_video PRIVATE kalmo_video benchmark::benchmark benchmark::benchmark_main)
