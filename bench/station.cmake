# The whole program's CPU use on the simulated head.
if(TARGET station_app)
  add_executable(station_cpu ${CMAKE_CURRENT_SOURCE_DIR}/station_cpu.cpp)
  target_link_libraries(station_cpu PRIVATE station_app)
  station_warnings(station_cpu)
endif()
