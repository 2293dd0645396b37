# Read by a function of low/CMakeLists.txt.
target_link_libraries(low PRIVATE top)
