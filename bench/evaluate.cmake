# One whole judging pass of the largest station the records hold at 64 channels per unit.
add_executable(evaluate_bench ${CMAKE_CURRENT_SOURCE_DIR}/evaluate_bench.cpp)
target_link_libraries(evaluate_bench PRIVATE station_display_core benchmark::benchmark_main)
station_warnings(evaluate_bench)
