# The whole program's CPU use on the simulated head.
if(TARGET station_app)
  add_executable(station_cpu ${CMAKE_CURRENT_SOURCE_DIR}/station_cpu.cpp)
  target_link_libraries(station_cpu PRIVATE station_app)
  station_warnings(station_cpu)
  if(TARGET mes_fake)  # "mes": the MES hand-off on, against the tests' fake MES
    target_link_libraries(station_cpu PRIVATE mes_fake)
    target_include_directories(station_cpu PRIVATE ${PROJECT_SOURCE_DIR}/tests/mes)
    target_compile_definitions(station_cpu PRIVATE STATION_CPU_MES)
  endif()
endif()
