# The channel statistics: one measurement cycle of an 8 x 8 station of 64-channel units handed
# over and added to the rolling windows.
if(TARGET station_stats_core)
  add_executable(stats_bench ${CMAKE_CURRENT_SOURCE_DIR}/stats_bench.cpp)
  target_link_libraries(stats_bench PRIVATE station_stats_core benchmark::benchmark_main)
  station_warnings(stats_bench)
endif()
