# The control port: how long after the judging pass that completes it an end of test answers.
if(TARGET station_app AND TARGET station_control)
  add_executable(control_bench ${CMAKE_CURRENT_SOURCE_DIR}/control_bench.cpp)
  target_link_libraries(control_bench PRIVATE station_app benchmark::benchmark)
  station_warnings(control_bench)
endif()
