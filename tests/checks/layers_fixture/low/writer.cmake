# Run by a command of generated.cmake: what it writes includes top/.
file(WRITE ${OUT} "#include \"top/a.h\"\n")
