# The channel statistics: one measurement cycle of an 8 x 8 station of 64-channel units handed
# over and added to the rolling windows.
if(TARGET station_stats_core)
  add_executable(stats_bench ${CMAKE_CURRENT_SOURCE_DIR}/stats_bench.cpp)
  target_link_libraries(stats_bench PRIVATE station_stats_core benchmark::benchmark_main)
  station_warnings(stats_bench)
endif()

# The history chart's redraw at 1920 x 1080 with 64 channels x 1000 points.
if(TARGET station_stats)
  add_executable(stats_chart_bench ${CMAKE_CURRENT_SOURCE_DIR}/stats_chart_bench.cpp)
  target_link_libraries(stats_chart_bench PRIVATE station_stats benchmark::benchmark)
  station_warnings(stats_chart_bench)
endif()
