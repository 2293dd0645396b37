# A module low/CMakeLists.txt finds along CMAKE_MODULE_PATH.
target_link_libraries(low PRIVATE top)
