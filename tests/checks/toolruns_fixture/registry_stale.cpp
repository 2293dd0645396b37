// A registry that names a file which runs nothing.
const char *const uses[] = {"tools/streamed.cpp", "tools/lookalikes.cpp"};
const char *const machinery[] = {"tools/maker.cpp"};
