add_executable(cycle_bench ${CMAKE_CURRENT_SOURCE_DIR}/cycle_bench.cpp)
target_link_libraries(cycle_bench PRIVATE station_engine station_headsim benchmark::benchmark_main)
station_warnings(cycle_bench)

add_executable(bringup_bench ${CMAKE_CURRENT_SOURCE_DIR}/bringup_bench.cpp)
target_link_libraries(bringup_bench PRIVATE station_engine station_headsim benchmark::benchmark_main)
station_warnings(bringup_bench)
