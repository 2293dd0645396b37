#include <fstream>
#include <string>

// Streams that write a file by its name.
void writeMakefile(const std::string &path, const std::string &text)
{
    std::ofstream out(path); // expect: std::ofstream
    out << text;
    std::fstream both(path, std::ios::in | std::ios::out); // expect: std::fstream
    std::wofstream wide(path); // expect: std::ofstream
    std::filebuf buffer; // expect: std::filebuf
    buffer.open(path, std::ios::out);
}
