# One bar-graph frame at 1920 x 1080 against the floor of filling and copying such a frame.
add_executable(render_bench ${CMAKE_CURRENT_SOURCE_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE station_display benchmark::benchmark)
station_warnings(render_bench)
