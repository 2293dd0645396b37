// A registry entry whose source was renamed away.
const char *const sources[] = {"reader/partreader.cpp", "reader/renamed.cpp"};
