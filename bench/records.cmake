# Test records: local writes, event to durable, sync into a local PostgreSQL server, and the yield
# query over a million records on both engines.
if(TARGET station_records)
  add_executable(records_bench ${CMAKE_CURRENT_SOURCE_DIR}/records_bench.cpp
                 ${PROJECT_SOURCE_DIR}/tests/records/pg_server.cpp)
  target_include_directories(records_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/records)
  target_link_libraries(records_bench PRIVATE station_records benchmark::benchmark)
  station_warnings(records_bench)
endif()
