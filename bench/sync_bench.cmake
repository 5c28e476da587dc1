# The sync against a local Radicale beside vdirsyncer (sync_bench.cpp). It
# starts both programs as the sync tests do, with their helpers.
add_benchmark(sync_bench sync_bench.cpp ${CMAKE_SOURCE_DIR}/tests/sync/sync_servers.cpp LIBS rizo3_cardtool)
target_include_directories(sync_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/sync)
