# Included by low/CMakeLists.txt: its links are low's.
target_link_libraries(low PRIVATE widgets)
