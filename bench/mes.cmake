# The MES route check's round trip on loopback against the tests' fake MES.
if(TARGET station_app AND TARGET mes_fake)
  add_executable(mes_bench ${CMAKE_CURRENT_SOURCE_DIR}/mes_bench.cpp)
  target_include_directories(mes_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/mes)
  target_link_libraries(mes_bench PRIVATE station_app mes_fake benchmark::benchmark)
  station_warnings(mes_bench)
endif()
